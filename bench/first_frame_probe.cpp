// Watches the screen for the first jellyfish drawn on it and prints when that
// was, as CLOCK_MONOTONIC nanoseconds (the clock of Node's process.hrtime), so
// that a benchmark can measure from its own start of a program.
//
//   first_frame_probe TIMEOUT_MS
//
// Prints "ready" once it watches, then the time stamp, or "timeout". A
// jellyfish pixel is a cyan one: green and blue well above red and green
// bright, which neither the test desktop's blue nor a white or black window
// background is. Thirty of them make a frame.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace {

long long now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int cyan_pixels(XImage* image) {
  int count = 0;
  for (int y = 0; y < image->height; y += 2) {
    for (int x = 0; x < image->width; x += 2) {
      const unsigned long p = XGetPixel(image, x, y);
      const int r = static_cast<int>((p >> 16) & 0xff);
      const int g = static_cast<int>((p >> 8) & 0xff);
      const int b = static_cast<int>(p & 0xff);
      if (g > 150 && b > 150 && g - r > 24 && b - r > 24) ++count;
    }
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  const long long timeout_ns = (argc > 1 ? std::atoll(argv[1]) : 20000) * 1000000LL;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attrs;
  XGetWindowAttributes(display, root, &attrs);
  std::printf("ready\n");
  std::fflush(stdout);
  const long long deadline = now_ns() + timeout_ns;
  while (now_ns() < deadline) {
    const long long at = now_ns();
    XImage* image = XGetImage(display, root, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    const int found = image != nullptr ? cyan_pixels(image) : 0;
    if (image != nullptr) XDestroyImage(image);
    if (found >= 30) {
      std::printf("%lld\n", at);
      XCloseDisplay(display);
      return 0;
    }
    timespec pause{0, 2000000};
    nanosleep(&pause, nullptr);
  }
  std::printf("timeout\n");
  XCloseDisplay(display);
  return 1;
}
