# Source batches (VX_BATCH_BUILD, on by default): each library's and executable's sources are
# compiled several to a compiler run, so shared headers are parsed and their inline code
# generated once per batch rather than once per file; a cold build takes about half the CPU
# time it takes without them. Tools/BuildBatches picks the batches, once per configure, so that
# no two files of a batch declare the same file-local name; an edit that makes two batched
# files clash needs a fresh configure.
# vx_build_speed is called from vx_library, vx_tests, vx_benchmark and vx_fuzz.
option(VX_BATCH_BUILD "Compile each target's sources in batches" ON)
set(VX_BATCH_SIZE 8 CACHE STRING "Most sources in one batch")
set(VX_BATCH_TOOL ${CMAKE_SOURCE_DIR}/Tools/BuildBatches/build_batches.py)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VX_BATCH_TOOL})

function(vx_build_speed target)
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY" OR NOT VX_BATCH_BUILD)
    return()
  endif()
  # The target's own C++ sources; shared ones (the test main, generated registration) stay apart.
  get_target_property(sources ${target} SOURCES)
  set(own "")
  foreach(source ${sources})
    if(source MATCHES "^${CMAKE_SOURCE_DIR}/.*\\.cpp$" AND NOT source MATCHES "^${CMAKE_BINARY_DIR}/|/Tests/Fixtures/")
      list(APPEND own ${source})
    endif()
  endforeach()
  list(LENGTH own count)
  if(count GREATER 1)
    set_property(GLOBAL APPEND PROPERTY VX_BATCH_TARGETS ${target})
    set_property(GLOBAL PROPERTY VX_BATCH_SOURCES_${target} ${own})
  endif()
endfunction()

# Every target's batches in one run of the tool, once all targets are known.
function(_vx_build_batches)
  get_property(targets GLOBAL PROPERTY VX_BATCH_TARGETS)
  set(listed "")
  foreach(target ${targets})
    get_property(sources GLOBAL PROPERTY VX_BATCH_SOURCES_${target})
    foreach(source ${sources})
      string(APPEND listed "${target};${source}\n")
    endforeach()
  endforeach()
  set(dir ${CMAKE_BINARY_DIR}/batches)
  file(WRITE ${dir}/targets.txt "${listed}")
  execute_process(COMMAND ${Python3_EXECUTABLE} ${VX_BATCH_TOOL} --batch ${VX_BATCH_SIZE} --targets ${dir}/targets.txt --root ${CMAKE_SOURCE_DIR}
                          --out ${dir}/groups.txt --cache ${dir}/scans.json
                  COMMAND_ERROR_IS_FATAL ANY)
  # Each batch is a source of our own naming its files from the tree's root (which every target
  # has on its include path), so a batch reads the same in every clone and its compile is cached
  # for all of them; the batched files stay listed but are compiled only through their batch.
  file(STRINGS ${dir}/groups.txt lines)
  set(batches "")
  foreach(line ${lines})
    list(GET line 0 target)
    list(GET line 1 group)
    list(GET line 2 source)
    set(batch ${target}/batch_${group})
    if(NOT batch IN_LIST batches)
      list(APPEND batches ${batch})
      set(text_${batch} "// A batch of ${target}, written at configure time.\n")
    endif()
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    string(APPEND text_${batch} "#include \"${relative}\"\n")
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  endforeach()
  foreach(batch ${batches})
    string(REGEX REPLACE "/.*" "" target ${batch})
    # Written only when its text changes, so a configure leaves built batches alone.
    file(CONFIGURE OUTPUT ${dir}/${batch}.cpp CONTENT "${text_${batch}}" @ONLY)
    target_sources(${target} PRIVATE ${dir}/${batch}.cpp)
  endforeach()
  foreach(target ${targets})
    # GCC spares only the main file a type of its anonymous namespace inside a named one; in a
    # batch every source is an included file.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
  endforeach()
endfunction()
if(VX_BATCH_BUILD)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _vx_build_batches)
endif()

add_test(NAME build_batches_tests COMMAND ${Python3_EXECUTABLE} -m unittest discover -s ${CMAKE_SOURCE_DIR}/Tools/BuildBatches/Tests)
