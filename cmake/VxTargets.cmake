# The four ways the build declares a target: vx_library, vx_tests, vx_benchmark and vx_fuzz.
# Every engine library or target they name must already be declared (the list in
# CMakeLists.txt runs bottom-up, in the order of Tools/LayeringCheck/Layers.txt).

# The files under a library's folders that are not part of it, in the one pattern the
# registration generator and the layering check read too.
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/NotLibraryCode.txt VX_NOT_LIBRARY_CODE REGEX "^[^#]")
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/NotLibraryCode.txt)

# Stops at a dependency on an engine library declared further down the list.
function(vx_require_declared user)
  foreach(dep ${ARGN})
    if(dep MATCHES "^vx" AND NOT TARGET ${dep})
      message(FATAL_ERROR "${user} names ${dep} before it is declared: declare the libraries bottom-up")
    endif()
  endforeach()
endfunction()

# Folders that are libraries of their own although they sit inside another library's folder;
# the outer library's globs leave them out (the layering check gives a file to its deepest folder).
set(VX_NESTED_LIBRARY_DIRS Host/Media/WebM Runtime/GfxDevice/opengles Runtime/GfxDevice/metal Runtime/GfxDevice/threaded Runtime/Camera/RenderLoops Runtime/2D/SpriteAtlas Runtime/Camera/ScriptableRenderLoop Runtime/2D/SpriteMask Runtime/ParticleSystem/Rendering
  Managed/Engine/Physics2D Managed/Engine/Physics Managed/Engine/Audio Managed/Engine/Animation Managed/Engine/ParticleSystem Managed/Engine/JSON Managed/Engine/Director Managed/Engine/Canvas
  Managed/Engine/TextRendering Managed/Engine/IMGUI Managed/Engine/Analytics Managed/Engine/WebRequest Managed/Engine/Video
  Managed/Engine/SocialPlatforms)
function(vx_drop_nested_libraries var dir)
  set(kept ${${var}})
  foreach(nested ${VX_NESTED_LIBRARY_DIRS})
    if(nested MATCHES "^${dir}/")
      list(FILTER kept EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${nested}/")
    endif()
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# A library folder inside another library's must be listed above, or both libraries would compile
# its sources and register its classes.
function(vx_require_nested_listed name)
  get_property(declared GLOBAL PROPERTY VX_DECLARED_LIBRARY_DIRS)
  foreach(dir ${ARGN})
    foreach(other ${declared})
      if((dir MATCHES "^${other}/" AND NOT dir IN_LIST VX_NESTED_LIBRARY_DIRS) OR (other MATCHES "^${dir}/" AND NOT other IN_LIST VX_NESTED_LIBRARY_DIRS))
        message(FATAL_ERROR "${name}: ${dir} and ${other} are folders of two libraries, one inside the other: list the inner one in VX_NESTED_LIBRARY_DIRS")
      endif()
    endforeach()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VX_DECLARED_LIBRARY_DIRS ${ARGN})
endfunction()

# Every .cpp under the given folders that is library code.
function(vx_collect_sources out)
  set(result "")
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    vx_drop_nested_libraries(found ${dir})
    foreach(f ${found})
      if(NOT f MATCHES "${VX_NOT_LIBRARY_CODE}")
        list(APPEND result ${f})
      endif()
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# vx_library(name DIRS folder... DEPS target...)
# Each library's folders and declared dependencies are recorded (VX_LIBRARIES,
# VX_LIBRARY_DIRS_<name>, VX_LIBRARY_DEPS_<name>) for its generated registration and the
# layering check.
function(vx_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  vx_require_declared(${name} ${ARG_DEPS})
  vx_require_nested_listed(${name} ${ARG_DIRS})
  vx_collect_sources(srcs ${ARG_DIRS})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    if(VX_STARTUP_ORDER)
      target_compile_options(${name} PRIVATE -ffunction-sections)
    endif()
  else()
    # Folders with no sources of their own: an empty interface keeps the dependants linking.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  vx_record_library(${name} DIRS ${ARG_DIRS} DEPS ${ARG_DEPS})
  vx_build_speed(${name})
endfunction()

# Test code (test executables, fuzz-corpus replays and the header image they share) is built
# for a quick build, not for speed: -Og (most of -O1, without its costlier passes) and no debug
# information, as a failing test reports through its assertions and a crash's backtrace reads the
# symbol table; the sanitizer builds keep line tables for their reports. Its results are those of
# -O2: on x86-64 floating point runs in SSE at the declared precision whatever the level, and
# contraction is off everywhere. The libraries under test keep the product's flags.
if(VX_SANITIZE)
  set(VX_TEST_DEBUG_INFO_DEFAULT -g1)
else()
  set(VX_TEST_DEBUG_INFO_DEFAULT -g0)
endif()
set(VX_TEST_DEBUG_INFO ${VX_TEST_DEBUG_INFO_DEFAULT} CACHE STRING "Debug information of test code (-g1 for line tables)")
set(VX_TEST_CODE_OPTIONS -Og ${VX_TEST_DEBUG_INFO})
function(vx_test_code target)
  target_compile_options(${target} PRIVATE ${VX_TEST_CODE_OPTIONS})
  set_property(TARGET ${target} PROPERTY VX_TEST_CODE ON)
endfunction()

# A target declared by hand that compiles test sources would miss the cheap flags and the shared
# header image: configuring stops at it, once every target is known. A benchmark may take a
# shared fixture (a loopback server, say), and so may a fixture library the benchmarks link: it
# runs at the product's flags on purpose.
function(_vx_check_test_code)
  get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(kind ${target} TYPE)
    if(kind STREQUAL "INTERFACE_LIBRARY" OR kind STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(marked ${target} VX_TEST_CODE)
    get_target_property(shared ${target} VX_SHARED_FIXTURE)
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
      string(REPLACE "${CMAKE_SOURCE_DIR}/" "" relative "${source}")
      if((target MATCHES "^vx_bench_" OR shared) AND relative MATCHES "^Tests/Fixtures/")
        continue()
      endif()
      if(NOT marked AND relative MATCHES "(^|/)Tests/")
        message(FATAL_ERROR "${target} compiles the test source ${source}: declare it with vx_tests (or vx_fuzz), which give test code its flags")
      endif()
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _vx_check_test_code)

# GoogleTest and the standard headers most tests use, parsed once for every test executable
# (one header image per build instead of one per executable).
add_library(vx_test_pch OBJECT ${CMAKE_SOURCE_DIR}/Tests/Fixtures/TestPch.cpp)
target_link_libraries(vx_test_pch PRIVATE GTest::gtest GTest::gmock)
vx_test_code(vx_test_pch)
target_precompile_headers(vx_test_pch PRIVATE <gtest/gtest.h> <algorithm> <atomic> <cmath> <cstring> <functional>
  <map> <mutex> <set> <string> <thread> <vector>)
if(CCACHE_PROGRAM)
  target_compile_options(vx_test_pch PRIVATE -fpch-preprocess)
endif()

# The recording graphics device's operations (Tests/Fixtures/RecordingGfxDevice.cpp), compiled
# once rather than in every unit that makes the device. Every test, replay and benchmark
# executable that links the device library links it too, once all targets are known; one that
# makes no such device pulls nothing it cannot resolve from it. It links no engine library, so
# no executable's registration changes by it, and the benchmarks share it: it keeps the
# product's flags.
add_library(vx_fixture_recording_gfx STATIC ${CMAKE_SOURCE_DIR}/Tests/Fixtures/RecordingGfxDevice.cpp)
target_include_directories(vx_fixture_recording_gfx PRIVATE ${CMAKE_SOURCE_DIR})
set_property(TARGET vx_fixture_recording_gfx PROPERTY VX_SHARED_FIXTURE ON)
function(_vx_link_recording_gfx)
  get_property(users GLOBAL PROPERTY VX_RECORDING_GFX_CANDIDATES)
  foreach(target ${users})
    set_property(GLOBAL PROPERTY _VX_CLOSURE_SEEN "")
    set(closure "")
    _vx_link_closure(${target} closure)
    if("vx_gfxdevice" IN_LIST closure)
      target_link_libraries(${target} PRIVATE vx_fixture_recording_gfx)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _vx_link_recording_gfx)

# vx_tests(name DIRS folder... DEPS target...): one GoogleTest executable from the
# Tests/ folders under the given folders, registered with CTest.
function(vx_tests name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  vx_require_declared(${name} ${ARG_DEPS})
  set(srcs "")
  foreach(dir ${ARG_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    vx_drop_nested_libraries(found ${dir})
    foreach(f ${found})
      if(f MATCHES "/Tests/")
        list(APPEND srcs ${f})
      endif()
    endforeach()
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} ${CMAKE_SOURCE_DIR}/Tests/Fixtures/TestMain.cpp ${VX_SANITIZER_OBJECTS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  set_property(GLOBAL APPEND PROPERTY VX_RECORDING_GFX_CANDIDATES ${name})
  vx_executable_registration(${name} SOURCES ${srcs})
  target_precompile_headers(${name} REUSE_FROM vx_test_pch)
  vx_test_code(${name})
  if(CCACHE_PROGRAM)
    target_compile_options(${name} PRIVATE -fpch-preprocess)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${VX_TEST_TIMEOUT})
  set_property(GLOBAL APPEND PROPERTY VX_TEST_EXECUTABLES ${name})
  vx_build_speed(${name})
endfunction()

# Each test executable's own entry once more in a shuffled order, so a case that leans on what
# an earlier one left shows up. The seed is fixed, and gtest prints it, so a failure replays with
# `NAME --gtest_shuffle --gtest_random_seed=SEED`; other seeds are one configure away.
set(VX_TEST_SHUFFLE_SEED 211 CACHE STRING "The seed of the shuffled test entries (NAME_shuffled)")
function(_vx_shuffled_tests)
  get_property(executables GLOBAL PROPERTY VX_TEST_EXECUTABLES)
  foreach(name ${executables})
    # The same share of cases as the entry it shadows: its filter lives in its environment.
    get_test_property(${name} ENVIRONMENT environment)
    add_test(NAME ${name}_shuffled COMMAND ${name} --gtest_shuffle --gtest_random_seed=${VX_TEST_SHUFFLE_SEED})
    set_tests_properties(${name}_shuffled PROPERTIES TIMEOUT ${VX_TEST_TIMEOUT} LABELS shuffled)
    if(environment)
      set_tests_properties(${name}_shuffled PROPERTIES ENVIRONMENT "${environment}")
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _vx_shuffled_tests)

# vx_benchmark(name DIRS folder... DEPS target...): one Google Benchmark executable.
function(vx_benchmark name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  vx_require_declared(${name} ${ARG_DEPS})
  vx_collect_sources(srcs ${ARG_DIRS})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} ${CMAKE_SOURCE_DIR}/Benchmarks/BenchmarkMain.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY VX_RECORDING_GFX_CANDIDATES ${name})
  vx_executable_registration(${name} SOURCES ${srcs})
  vx_build_speed(${name})
endfunction()

# vx_fuzz(name SOURCES file... CORPUS folder DEPS target...): a fuzz entry point.
# Every build replays its corpus as a test; with clang and VX_FUZZ=ON it also
# builds the coverage-guided fuzzer itself.
function(vx_fuzz name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  vx_require_declared(${name} ${ARG_DEPS})
  add_executable(${name}_replay ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/Tests/Fixtures/FuzzReplayMain.cpp ${VX_SANITIZER_OBJECTS})
  target_include_directories(${name}_replay PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name}_replay PRIVATE ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY VX_RECORDING_GFX_CANDIDATES ${name}_replay)
  vx_executable_registration(${name}_replay SOURCES ${ARG_SOURCES})
  vx_test_code(${name}_replay)
  add_test(NAME ${name}_replay COMMAND ${name}_replay ${CMAKE_SOURCE_DIR}/${ARG_CORPUS})
  # Damaged inputs are refused by the thousand while fuzzing: the engine's log stays silent.
  set_tests_properties(${name}_replay PROPERTIES FAIL_REGULAR_EXPRESSION "\\(Filename: ")
  if(VX_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${name} ${ARG_SOURCES} ${VX_SANITIZER_OBJECTS})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    set_property(GLOBAL APPEND PROPERTY VX_RECORDING_GFX_CANDIDATES ${name})
    vx_executable_registration(${name} SOURCES ${ARG_SOURCES})
    vx_build_speed(${name})
  endif()
  vx_build_speed(${name}_replay)
endfunction()
