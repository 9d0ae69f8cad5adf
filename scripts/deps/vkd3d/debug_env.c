/* The compiler's debug channels read their levels from this environment variable. */
#include "vkd3d_common.h"

VKD3D_DEBUG_ENV_NAME("VKD3D_SHADER_DEBUG");
