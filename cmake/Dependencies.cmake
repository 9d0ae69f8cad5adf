# Imported targets for the third-party libraries that scripts/build-deps.sh builds.

# Only the static zlib: its import library would make the executable need zlib1.dll.
add_library(deps::zlib STATIC IMPORTED GLOBAL)
set_target_properties(deps::zlib PROPERTIES IMPORTED_LOCATION "/usr/${MINGW_TRIPLE}/lib/libz.a")

if(ZORVA_CORE_ONLY)
  return()
endif()

set(ZORVA_DEPS_PREFIX "" CACHE PATH "Installation prefix of the Windows dependencies (scripts/build-deps.sh)")
if(NOT ZORVA_DEPS_PREFIX OR NOT EXISTS "${ZORVA_DEPS_PREFIX}/.complete")
  message(FATAL_ERROR "ZORVA_DEPS_PREFIX must name a complete dependency build; run scripts/build-deps.sh")
endif()

function(zorva_import name file)
  add_library(deps::${name} STATIC IMPORTED GLOBAL)
  set_target_properties(deps::${name} PROPERTIES
    IMPORTED_LOCATION "${file}"
    INTERFACE_INCLUDE_DIRECTORIES "${ZORVA_DEPS_PREFIX}/include")
endfunction()

zorva_import(ogg ${ZORVA_DEPS_PREFIX}/lib/libogg.a)
zorva_import(vorbis ${ZORVA_DEPS_PREFIX}/lib/libvorbis.a)
zorva_import(vorbisenc ${ZORVA_DEPS_PREFIX}/lib/libvorbisenc.a)
zorva_import(vorbisfile ${ZORVA_DEPS_PREFIX}/lib/libvorbisfile.a)
zorva_import(luajit ${ZORVA_DEPS_PREFIX}/lib/libluajit.a)
zorva_import(jpeg ${ZORVA_DEPS_PREFIX}/lib/libjpeg.a)
zorva_import(png ${ZORVA_DEPS_PREFIX}/lib/libpng16.a)
zorva_import(freetype ${ZORVA_DEPS_PREFIX}/lib/libfreetype.a)
zorva_import(freeimage ${ZORVA_DEPS_PREFIX}/lib/libfreeimage.a)

set_target_properties(deps::vorbis PROPERTIES INTERFACE_LINK_LIBRARIES deps::ogg)
set_target_properties(deps::vorbisenc PROPERTIES INTERFACE_LINK_LIBRARIES deps::vorbis)
set_target_properties(deps::vorbisfile PROPERTIES INTERFACE_LINK_LIBRARIES deps::vorbis
                      INTERFACE_COMPILE_DEFINITIONS OV_EXCLUDE_STATIC_CALLBACKS)
set_target_properties(deps::png PROPERTIES INTERFACE_LINK_LIBRARIES deps::zlib)
set_target_properties(deps::freetype PROPERTIES INTERFACE_LINK_LIBRARIES deps::zlib
                      INTERFACE_INCLUDE_DIRECTORIES "${ZORVA_DEPS_PREFIX}/include/freetype2")
set_target_properties(deps::freeimage PROPERTIES
  INTERFACE_LINK_LIBRARIES "deps::png;deps::jpeg;deps::zlib"
  INTERFACE_COMPILE_DEFINITIONS FREEIMAGE_LIB)

# The HLSL compiler is linked as a DLL (its licence lets it be replaced); the DLL is
# copied beside the executables, where Windows looks for it first.
add_library(deps::vkd3d_shader SHARED IMPORTED GLOBAL)
set_target_properties(deps::vkd3d_shader PROPERTIES
  IMPORTED_LOCATION "${ZORVA_DEPS_PREFIX}/bin/libvkd3d-shader-1.dll"
  IMPORTED_IMPLIB "${ZORVA_DEPS_PREFIX}/lib/libvkd3d-shader.dll.a"
  INTERFACE_INCLUDE_DIRECTORIES "${ZORVA_DEPS_PREFIX}/include/vkd3d")
file(COPY "${ZORVA_DEPS_PREFIX}/bin/libvkd3d-shader-1.dll" DESTINATION "${CMAKE_BINARY_DIR}/bin")
