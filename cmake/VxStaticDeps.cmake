# Third-party C libraries link from their static archives where Debian ships one: every shared
# library the player loads costs the dynamic loader its mapping and its own symbol binding at
# each start, about a third of the time to main. The libraries' DEPS keep the plain names; an
# imported target of that name stands for the archive. Where the archive is missing the name
# stays a plain -l and the shared library serves as before. The C++ libraries (libwebm,
# astcenc, clipper) stay shared: a second copy of the C++ runtime would come with them.

# vx_static_dependency(name [ARCHIVE file] [DEPS item...])
function(vx_static_dependency name)
  cmake_parse_arguments(ARG "" "ARCHIVE" "DEPS" ${ARGN})
  if(NOT ARG_ARCHIVE)
    set(ARG_ARCHIVE lib${name}.a)
  endif()
  find_library(VX_STATIC_ARCHIVE_${name} NAMES ${ARG_ARCHIVE})
  if(VX_STATIC_ARCHIVE_${name})
    add_library(${name} STATIC IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${VX_STATIC_ARCHIVE_${name}} INTERFACE_LINK_LIBRARIES "${ARG_DEPS}")
  endif()
endfunction()

# Points an imported target that a find module made for the shared library at the archive of
# `name` (declared below), keeping the target's include directories.
function(vx_static_imported target name)
  if(NOT TARGET ${target} OR NOT TARGET ${name})
    return()
  endif()
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES ${name})
    return()
  endif()
  get_target_property(deps ${name} INTERFACE_LINK_LIBRARIES)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${VX_STATIC_ARCHIVE_${name}} INTERFACE_LINK_LIBRARIES "${deps}")
  get_target_property(configs ${target} IMPORTED_CONFIGURATIONS)
  foreach(config ${configs})
    set_target_properties(${target} PROPERTIES IMPORTED_LOCATION_${config} ${VX_STATIC_ARCHIVE_${name}})
  endforeach()
endfunction()

# Leaves first, each after what it needs.
vx_static_dependency(z)
vx_static_dependency(lzma DEPS Threads::Threads)
vx_static_dependency(bz2)
vx_static_dependency(lz4)
vx_static_dependency(expat DEPS m)
vx_static_dependency(brotlicommon)
vx_static_dependency(brotlidec DEPS brotlicommon)
vx_static_dependency(png ARCHIVE libpng16.a DEPS z m)
vx_static_dependency(jpeg)
vx_static_dependency(freetype DEPS png z bz2 brotlidec m)
vx_static_dependency(fontconfig DEPS freetype expat m)
vx_static_dependency(ogg)
vx_static_dependency(vorbis DEPS ogg m)
vx_static_dependency(vorbisfile DEPS vorbis ogg)
vx_static_dependency(vorbisenc DEPS vorbis ogg m)
vx_static_dependency(vpx DEPS Threads::Threads m)
vx_static_dependency(mbedcrypto)
vx_static_dependency(mbedx509 DEPS mbedcrypto)
vx_static_dependency(mbedtls DEPS mbedx509 mbedcrypto)
vx_static_dependency(gc DEPS Threads::Threads ${CMAKE_DL_LIBS})
vx_static_dependency(elf DEPS z)
vx_static_dependency(dw DEPS elf z lzma bz2 Threads::Threads ${CMAKE_DL_LIBS})
vx_static_dependency(protobuf-c)
