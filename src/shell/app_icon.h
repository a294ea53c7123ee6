#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "core/owned.h"

namespace mivodesk_lib {

// The compiled-in 32 x 32 jellyfish, decoded; empty if it cannot be decoded.
GObjectPtr<GdkPixbuf> app_icon_image();

}  // namespace mivodesk_lib
