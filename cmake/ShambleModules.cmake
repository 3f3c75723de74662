# shamble_module(NAME <target> SOURCES <files...> [DEPS <targets...>] [PUBLIC_DEPS <targets...>])
# Builds the listed sources of the calling folder into a static library.
# Types register through the module's Register<Module>Types function, which
# the program calls, so nothing depends on an object file being linked for
# its own sake. Headers are included as "engine/core/Engine.h" from the
# repository root. DEPS and PUBLIC_DEPS are the module's exact dependencies:
# <target>_links_alone links the whole library against them alone, so a
# missing one is a link error. Which module may include which is checked by
# scripts/check_layers.sh. A .cpp of the folder left out of SOURCES, or a
# listed one that is missing, is a configure error.
function(shamble_module)
  cmake_parse_arguments(M "" "NAME" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  if(NOT M_SOURCES)
    message(FATAL_ERROR "${M_NAME}: no SOURCES listed in ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  foreach(src ${M_SOURCES})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${src})
      message(FATAL_ERROR "${M_NAME}: listed source ${src} is missing in ${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
  endforeach()
  # A source file of the folder that is not listed would silently stay out
  # of the build (and its registrations out of the program).
  file(GLOB present RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp)
  foreach(src ${present})
    if(NOT src IN_LIST M_SOURCES)
      message(FATAL_ERROR "${M_NAME}: ${src} is in ${CMAKE_CURRENT_SOURCE_DIR} but not in its SOURCES")
    endif()
  endforeach()
  add_library(${M_NAME} STATIC ${M_SOURCES})
  target_include_directories(${M_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${M_NAME} PUBLIC ${M_PUBLIC_DEPS} PRIVATE ${M_DEPS})
  target_compile_definitions(${M_NAME} PUBLIC SHAMBLE_ASSET_DIR="${SHAMBLE_ASSET_DIR}")
  set_property(GLOBAL PROPERTY SHAMBLE_MODULE_DEPS_${M_NAME} ${M_PUBLIC_DEPS} ${M_DEPS})
  # A static library leaves its undefined symbols to the program that links
  # it. This program links every object of the module against its declared
  # dependencies only, so a missing dependency is a link error here.
  set(stub ${PROJECT_BINARY_DIR}/links-alone.cpp)
  if(NOT EXISTS ${stub})
    file(WRITE ${stub} "int main() { return 0; }\n")
  endif()
  add_executable(${M_NAME}_links_alone ${stub})
  target_link_libraries(${M_NAME}_links_alone PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${M_NAME}>")
  set_target_properties(${M_NAME}_links_alone PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/links-alone)
endfunction()

# The shamble modules a list of targets links, directly or through others.
function(shamble_linked_modules OUT)
  set(seen)
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo t)
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_property(deps GLOBAL PROPERTY SHAMBLE_MODULE_DEPS_${t})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(ideps ${t} INTERFACE_LINK_LIBRARIES)
      if(ideps)
        list(APPEND deps ${ideps})
      endif()
    endif()
    list(APPEND todo ${deps})
  endwhile()
  set(${OUT} ${seen} PARENT_SCOPE)
endfunction()

# shamble_test(NAME <exe> SOURCES <files...> DEPS <targets...>)
# One GoogleTest program; each test becomes a CTest case. A listed source
# that is missing stops the configuration: a renamed file must not drop its
# tests silently.
function(shamble_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;DEPS" ${ARGN})
  if(NOT T_SOURCES)
    message(FATAL_ERROR "${T_NAME}: no SOURCES listed in ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  foreach(src ${T_SOURCES})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${src})
      message(FATAL_ERROR "${T_NAME}: listed test source ${src} is missing in ${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
  endforeach()
  # Every test source of the folder must be in some program of it; checked
  # once the folder's CMakeLists.txt is done.
  set_property(DIRECTORY APPEND PROPERTY SHAMBLE_LISTED_TESTS ${T_SOURCES})
  get_property(deferred DIRECTORY PROPERTY SHAMBLE_TEST_CHECK_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY SHAMBLE_TEST_CHECK_DEFERRED TRUE)
    cmake_language(DEFER CALL shamble_check_listed_tests)
  endif()
  # The test main registers the types of every module the program links
  # (tests/support/TestMain.cpp), then the test files' own.
  add_executable(${T_NAME} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} shamble_test_support GTest::gtest GTest::gmock)
  shamble_linked_modules(linked ${T_DEPS})
  foreach(m ${linked})
    if(m MATCHES "^[A-Za-z0-9_]+$")
      target_compile_definitions(${T_NAME} PRIVATE SHAMBLE_LINKS_${m}=1)
    endif()
  endforeach()
  target_compile_definitions(${T_NAME} PRIVATE SHAMBLE_TEST_DIR="${PROJECT_SOURCE_DIR}/tests")
  include(GoogleTest)
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "SHAMBLE_SETTINGS_DIR=${CMAKE_BINARY_DIR}/test-settings/${T_NAME}")
endfunction()

function(shamble_check_listed_tests)
  get_property(listed DIRECTORY PROPERTY SHAMBLE_LISTED_TESTS)
  file(GLOB present RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(src ${present})
    if(NOT src IN_LIST listed)
      message(FATAL_ERROR "${src} is in ${CMAKE_CURRENT_SOURCE_DIR} but in no shamble_test there")
    endif()
  endforeach()
endfunction()

# shamble_subdirectories(<dirs...>): each listed folder must have its
# CMakeLists.txt; a missing one is a configure error, never a silent gap.
function(shamble_subdirectories)
  foreach(dir ${ARGN})
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      message(FATAL_ERROR "expected ${dir}/CMakeLists.txt, which is missing")
    endif()
    add_subdirectory(${PROJECT_SOURCE_DIR}/${dir} ${PROJECT_BINARY_DIR}/${dir})
  endforeach()
endfunction()
