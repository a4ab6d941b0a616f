# Build settings and helper functions shared by every folder.

set(PROJECT_ROOT ${CMAKE_CURRENT_SOURCE_DIR})
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

add_compile_options(-Wall -Wextra)
include_directories(${PROJECT_ROOT})

if(WIN32)
  # SSE2 is the instruction-set baseline; nothing wider without a run-time check.
  add_compile_options(-msse2 -mfpmath=sse)
  # No run-time DLLs of the compiler: Wine and users have none.
  add_link_options(-static)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
else()
  # The test tree runs everything under the sanitizers; the packages build
  # with NATIVE_SANITIZE=OFF.
  option(NATIVE_SANITIZE "Build the native tree under AddressSanitizer and UndefinedBehaviorSanitizer" ON)
  if(NATIVE_SANITIZE)
    set(SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_options(${SANITIZE})
    add_link_options(${SANITIZE})
  endif()
  # The kernels and the picture code also go into the shared library.
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()

# What every version resource names besides the version itself.
set(RELEASE_PRODUCT "Image Filter Plug-ins")
set(RELEASE_AUTHORS "The Image Filter Plug-ins authors")
set(RELEASE_COPYRIGHT "Copyright © 2026 ${RELEASE_AUTHORS}")

# A version resource for a shipped program or DLL, so that Windows shows its
# description, version and copyright under Properties > Details. Each binary
# gets its own generated .rc, linked beside any resources it has already.
#   add_version_resource(TARGET "File description")
function(add_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(output ${target} OUTPUT_NAME)
  if(NOT output)
    set(output ${target})
  endif()
  if(type STREQUAL "SHARED_LIBRARY")
    set(VERSION_FILE_NAME ${output}.dll)
    set(VERSION_FILE_TYPE VFT_DLL)
  else()
    set(VERSION_FILE_NAME ${output}.exe)
    set(VERSION_FILE_TYPE VFT_APP)
  endif()
  set(VERSION_INTERNAL_NAME ${output})
  set(VERSION_DESCRIPTION "${description}")
  if(RELEASE_PRERELEASE)
    set(VERSION_FILE_FLAGS VS_FF_PRERELEASE)
  else()
    set(VERSION_FILE_FLAGS 0)
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_ROOT}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# A filter's pixel kernel: plain C++ on an ImageBuffer, built into the plug-in
# and, natively, into the kernel tests and the library.
# Its sources are also listed in KERNEL_SOURCES for the native library.
function(add_filter_kernel name)
  add_library(kernel_${name} STATIC ${ARGN})
  foreach(source IN LISTS ARGN)
    set_property(GLOBAL APPEND PROPERTY KERNEL_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  endforeach()
  target_link_libraries(kernel_${name} PUBLIC frame_core)
endfunction()

# A plug-in DLL: the frame, the kernel and the plug-in's own sources, with
# the exports of its .def file, undecorated.
#   add_plugin(NAME SOURCES ... HOSTLIBS hostctls ...)
function(add_plugin name)
  cmake_parse_arguments(PLUGIN "" "" "SOURCES;HOSTLIBS" ${ARGN})
  add_library(${name} SHARED ${PLUGIN_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.def)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  list(TRANSFORM PLUGIN_HOSTLIBS APPEND _import)
  target_link_libraries(${name} PRIVATE kernel_${name} frame_win32 ${PLUGIN_HOSTLIBS})
  target_link_options(${name} PRIVATE -Wl,--kill-at)
  set_property(GLOBAL APPEND PROPERTY PLUGIN_TARGETS ${name})
  string(SUBSTRING ${name} 0 1 initial)
  string(SUBSTRING ${name} 1 -1 rest)
  string(TOUPPER ${initial} initial)
  add_version_resource(${name} "${initial}${rest} filter plug-in")
endfunction()
