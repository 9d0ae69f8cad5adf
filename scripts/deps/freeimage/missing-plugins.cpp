// Placeholder registrations for the formats this build leaves out. A plugin's
// FIF_* number is its position in the registration list, so each slot is kept with
// its format name and its usual extensions (FreeImage's name lookup reads every
// plugin's list), and with no load, save or validate function: FreeImage then
// reports such files as formats it cannot read instead of shifting every later one.
#include "FreeImage.h"
#include "Plugin.h"

#define MISSING_PLUGIN(init, name, extensions)                                    \
    static const char *DLL_CALLCONV init##Format() { return name; }                \
    static const char *DLL_CALLCONV init##Extensions() { return extensions; }      \
    void DLL_CALLCONV init(Plugin *plugin, int) {                                  \
        plugin->format_proc = init##Format;                                        \
        plugin->extension_proc = init##Extensions;                                 \
    }

MISSING_PLUGIN(InitTIFF, "TIFF", "tif,tiff")
MISSING_PLUGIN(InitG3, "G3", "g3")
MISSING_PLUGIN(InitEXR, "EXR", "exr")
MISSING_PLUGIN(InitJ2K, "J2K", "j2k,j2c")
MISSING_PLUGIN(InitJP2, "JP2", "jp2")
MISSING_PLUGIN(InitRAW, "RAW", "3fr,arw,bay,bmq,cap,cine,cr2,crw,cs1,dc2,dcr,drf,dsc,dng,erf,fff,ia,iiq,k25,kc2,kdc,mdc,mef,mos,mrw,nef,nrw,orf,pef,ptx,pxn,qtk,raf,raw,rdc,rw2,rwl,rwz,sr2,srf,srw,sti,x3f")
MISSING_PLUGIN(InitWEBP, "WebP", "webp")
MISSING_PLUGIN(InitJXR, "JPEG-XR", "jxr,wdp,hdp")
