// Placeholder registrations for the formats this build leaves out. A plugin's
// FIF_* number is its position in the registration list, so each slot is kept
// with its format name and no load, save or validate function: FreeImage then
// reports such files as unsupported instead of shifting every later format.
#include "FreeImage.h"
#include "Plugin.h"

#define MISSING_PLUGIN(init, name)                                          \
  static const char *DLL_CALLCONV init##Format() { return name; }           \
  void DLL_CALLCONV init(Plugin *plugin, int) { plugin->format_proc = init##Format; }

MISSING_PLUGIN(InitTIFF, "TIFF")
MISSING_PLUGIN(InitG3, "G3")
MISSING_PLUGIN(InitEXR, "EXR")
MISSING_PLUGIN(InitJ2K, "J2K")
MISSING_PLUGIN(InitJP2, "JP2")
MISSING_PLUGIN(InitRAW, "RAW")
MISSING_PLUGIN(InitWEBP, "WebP")
MISSING_PLUGIN(InitJXR, "JPEG-XR")
