# Generated registration: every library gets a Register<Library>() written from its sources'
# registration macros, every executable the lists that run them (RegisterBuild, RegisterAllClasses,
# RegisterModuleList), so nothing registers from a static initialiser and no archive is linked whole.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VX_REGISTRATION_DIR ${CMAKE_BINARY_DIR}/registration)
set(VX_REGISTRATION_TOOL ${CMAKE_SOURCE_DIR}/Tools/Registration/generate_registration.py)
set(VX_REGISTRATION_ORDER ${CMAKE_SOURCE_DIR}/Tools/Registration/RegistrationOrder.txt)
set(VX_LIBRARY_LIST ${CMAKE_BINARY_DIR}/VxLibraries.txt)

# The module names of the list, from the order file.
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VX_REGISTRATION_ORDER} ${VX_REGISTRATION_TOOL})
execute_process(COMMAND ${Python3_EXECUTABLE} ${VX_REGISTRATION_TOOL} module-names --order ${VX_REGISTRATION_ORDER}
                        --out ${VX_REGISTRATION_DIR}/RegisteredModuleNames.inc
                COMMAND_ERROR_IS_FATAL ANY)

# Called by vx_library: records the library (the contract other build checks read) and, for a
# library with sources, adds its generated registration.
function(vx_record_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY VX_LIBRARIES ${name})
  set_property(GLOBAL PROPERTY VX_LIBRARY_DIRS_${name} ${ARG_DIRS})
  set_property(GLOBAL PROPERTY VX_LIBRARY_DEPS_${name} ${ARG_DEPS})
  get_target_property(kind ${name} TYPE)
  if(NOT kind STREQUAL "STATIC_LIBRARY")
    return()
  endif()
  set(scanned "")
  set(skipped "")
  foreach(dir ${ARG_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c ${CMAKE_SOURCE_DIR}/${dir}/*.h)
    list(APPEND scanned ${found})
    # Folders inside this one that are libraries of their own register themselves.
    foreach(nested ${VX_NESTED_LIBRARY_DIRS})
      if(nested MATCHES "^${dir}/")
        list(APPEND skipped ${nested})
        list(FILTER scanned EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${nested}/")
      endif()
    endforeach()
  endforeach()
  list(FILTER scanned EXCLUDE REGEX "${VX_NOT_LIBRARY_CODE}")
  set(out ${VX_REGISTRATION_DIR}/${name}.cpp)
  set(manifest ${VX_REGISTRATION_DIR}/${name}.registration.txt)
  # The depfile names the other libraries' headers whose declaring macros it followed.
  set(depfile ${VX_REGISTRATION_DIR}/${name}.d)
  add_custom_command(OUTPUT ${out} ${manifest}
    COMMAND ${Python3_EXECUTABLE} ${VX_REGISTRATION_TOOL} library --name ${name} --source-root ${CMAKE_SOURCE_DIR}
            --dirs ${ARG_DIRS} --skip-dirs ${skipped} --out ${out} --manifest ${manifest} --depfile ${depfile}
    DEPENDS ${VX_REGISTRATION_TOOL} ${scanned}
    DEPFILE ${depfile}
    COMMENT "Generating the registration of ${name}")
  target_sources(${name} PRIVATE ${out})
  target_include_directories(${name} PRIVATE ${VX_REGISTRATION_DIR})
endfunction()

# The executable's registration lists over the libraries it links and its own sources; written
# once every library is known.
function(vx_executable_registration target)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  set_property(TARGET ${target} PROPERTY VX_REGISTRATION_SOURCES ${ARG_SOURCES})
  # A deferred call reads its arguments when it runs: the name goes in as text.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _vx_executable_registration [[${target}]])")
endfunction()

# The libraries `name` links, depth first: each after those it links (a cycle is cut where it closes).
function(_vx_link_closure name out)
  get_property(seen GLOBAL PROPERTY _VX_CLOSURE_SEEN)
  if(name IN_LIST seen OR NOT TARGET ${name})
    return()
  endif()
  get_target_property(imported ${name} IMPORTED)
  if(imported)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY _VX_CLOSURE_SEEN ${name})
  get_target_property(kind ${name} TYPE)
  set(links "")
  if(kind STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${name} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(links ${name} LINK_LIBRARIES)
  endif()
  set(result ${${out}})
  foreach(link ${links})
    if(link)
      _vx_link_closure(${link} result)
    endif()
  endforeach()
  get_property(libraries GLOBAL PROPERTY VX_LIBRARIES)
  if(name IN_LIST libraries AND kind STREQUAL "STATIC_LIBRARY")
    list(APPEND result ${name})
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(_vx_write_library_list)
  get_property(written GLOBAL PROPERTY _VX_LIBRARY_LIST_WRITTEN)
  if(written)
    return()
  endif()
  set_property(GLOBAL PROPERTY _VX_LIBRARY_LIST_WRITTEN TRUE)
  # Every library in dependency order, one line each: name, its folders, the libraries it
  # declares (tab-separated; the lists ;-separated).
  get_property(libraries GLOBAL PROPERTY VX_LIBRARIES)
  set_property(GLOBAL PROPERTY _VX_CLOSURE_SEEN "")
  set(ordered "")
  foreach(lib ${libraries})
    _vx_link_closure(${lib} ordered)
  endforeach()
  # Interface libraries (folders with no sources of their own) link nothing but are still declared.
  foreach(lib ${libraries})
    if(NOT lib IN_LIST ordered)
      list(APPEND ordered ${lib})
    endif()
  endforeach()
  set(text "")
  foreach(lib ${ordered})
    get_property(dirs GLOBAL PROPERTY VX_LIBRARY_DIRS_${lib})
    get_property(deps GLOBAL PROPERTY VX_LIBRARY_DEPS_${lib})
    string(APPEND text "${lib}\t${dirs}\t${deps}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${VX_LIBRARY_LIST} CONTENT "${text}")
endfunction()

function(_vx_executable_registration target)
  _vx_write_library_list()
  set_property(GLOBAL PROPERTY _VX_CLOSURE_SEEN "")
  set(closure "")
  _vx_link_closure(${target} closure)
  get_target_property(sources ${target} VX_REGISTRATION_SOURCES)
  set(manifests "")
  foreach(lib ${closure})
    list(APPEND manifests ${VX_REGISTRATION_DIR}/${lib}.registration.txt)
  endforeach()
  # The test-side headers its sources may include.
  set(own_headers "")
  foreach(source ${sources})
    get_filename_component(dir ${source} DIRECTORY)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.h)
    list(APPEND own_headers ${found})
  endforeach()
  file(GLOB_RECURSE fixtures CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Tests/Fixtures/*.h)
  list(APPEND own_headers ${fixtures})
  list(REMOVE_DUPLICATES own_headers)
  set(out ${VX_REGISTRATION_DIR}/exe/${target}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${Python3_EXECUTABLE} ${VX_REGISTRATION_TOOL} executable --name ${target} --order ${VX_REGISTRATION_ORDER}
            --libraries ${VX_LIBRARY_LIST} --manifests ${manifests} --sources ${sources} --source-root ${CMAKE_SOURCE_DIR} --out ${out}
    DEPENDS ${VX_REGISTRATION_TOOL} ${VX_REGISTRATION_ORDER} ${VX_LIBRARY_LIST} ${manifests} ${sources} ${own_headers}
    COMMENT "Generating the registration lists of ${target}")
  target_sources(${target} PRIVATE ${out})
endfunction()

add_test(NAME vx_registration_generator_tests
         COMMAND ${Python3_EXECUTABLE} -m unittest discover -s ${CMAKE_SOURCE_DIR}/Tools/Registration/Tests -p "test_*.py")
