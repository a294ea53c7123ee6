#include "shell/resize_edges.h"

#include "core/owned.h"

namespace mivodesk_lib {
namespace {

// The grips are a few logical pixels wide: wide enough to be found with the
// pointer, narrow enough to leave the page's own controls their clicks.
constexpr int kEdgeThickness = 5;
constexpr int kCornerSize = 12;

struct Grip {
  GdkWindowEdge edge;
  GtkAlign halign;
  GtkAlign valign;
  int width;   // -1: the whole width
  int height;  // -1: the whole height
  const char* cursor;
};

// Corners come last, so they lie above the ends of the edge strips.
constexpr Grip kGrips[] = {
    {GDK_WINDOW_EDGE_NORTH, GTK_ALIGN_FILL, GTK_ALIGN_START, -1, kEdgeThickness, "n-resize"},
    {GDK_WINDOW_EDGE_SOUTH, GTK_ALIGN_FILL, GTK_ALIGN_END, -1, kEdgeThickness, "s-resize"},
    {GDK_WINDOW_EDGE_WEST, GTK_ALIGN_START, GTK_ALIGN_FILL, kEdgeThickness, -1, "w-resize"},
    {GDK_WINDOW_EDGE_EAST, GTK_ALIGN_END, GTK_ALIGN_FILL, kEdgeThickness, -1, "e-resize"},
    {GDK_WINDOW_EDGE_NORTH_WEST, GTK_ALIGN_START, GTK_ALIGN_START, kCornerSize, kCornerSize,
     "nw-resize"},
    {GDK_WINDOW_EDGE_NORTH_EAST, GTK_ALIGN_END, GTK_ALIGN_START, kCornerSize, kCornerSize,
     "ne-resize"},
    {GDK_WINDOW_EDGE_SOUTH_WEST, GTK_ALIGN_START, GTK_ALIGN_END, kCornerSize, kCornerSize,
     "sw-resize"},
    {GDK_WINDOW_EDGE_SOUTH_EAST, GTK_ALIGN_END, GTK_ALIGN_END, kCornerSize, kCornerSize,
     "se-resize"},
};

const Grip& grip_of(GtkWidget* widget) {
  return *static_cast<const Grip*>(g_object_get_data(G_OBJECT(widget), "mivo-grip"));
}

gboolean on_grip_press(GtkWidget* widget, GdkEventButton* event, gpointer) {
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  if (!GTK_IS_WINDOW(toplevel)) return FALSE;
  gtk_window_begin_resize_drag(GTK_WINDOW(toplevel), grip_of(widget).edge,
                               static_cast<gint>(event->button), static_cast<gint>(event->x_root),
                               static_cast<gint>(event->y_root), event->time);
  return TRUE;
}

// The grip's cursor shows where a resize can start. The grip has no window of
// its own: the overlay gives it one, and that window takes the cursor.
void on_grip_realize(GtkWidget* widget, gpointer) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window == nullptr) return;
  auto cursor =
      adopt(gdk_cursor_new_from_name(gdk_window_get_display(window), grip_of(widget).cursor));
  if (cursor) gdk_window_set_cursor(window, cursor.get());
}

}  // namespace

GtkWidget* with_resize_edges(GtkWidget* content) {
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), content);
  for (const Grip& grip : kGrips) {
    GtkWidget* box = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
    gtk_widget_set_halign(box, grip.halign);
    gtk_widget_set_valign(box, grip.valign);
    gtk_widget_set_size_request(box, grip.width, grip.height);
    gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK);
    g_object_set_data(G_OBJECT(box), "mivo-grip", const_cast<Grip*>(&grip));
    g_signal_connect(box, "button-press-event", G_CALLBACK(on_grip_press), nullptr);
    g_signal_connect(box, "realize", G_CALLBACK(on_grip_realize), nullptr);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), box);
    gtk_widget_show(box);
  }
  gtk_widget_show(overlay);
  return overlay;
}

}  // namespace mivodesk_lib
