# shamble_module(NAME <target> SOURCES <files...> [DEPS <targets...>] [PUBLIC_DEPS <targets...>])
# Builds the listed sources of the calling folder into a shared library
# (shared, so that every static registration of component types runs without
# whole-archive tricks). Headers are included as "engine/core/Engine.h" from
# the repository root. DEPS and PUBLIC_DEPS are the module's exact
# dependencies: the library links with --no-undefined, so a missing one is a
# link error and each library loads alone. Which module may include which is
# checked by scripts/check_layers.sh. A .cpp of the folder left out of
# SOURCES, or a listed one that is missing, is a configure error.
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
  add_library(${M_NAME} SHARED ${M_SOURCES})
  target_include_directories(${M_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${M_NAME} PUBLIC ${M_PUBLIC_DEPS} PRIVATE ${M_DEPS})
  target_compile_definitions(${M_NAME} PUBLIC SHAMBLE_ASSET_DIR="${SHAMBLE_ASSET_DIR}")
  # Clang's sanitizer runtimes are linked into programs only, so a shared
  # library built with them has undefined sanitizer symbols by design.
  if(NOT (SHAMBLE_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    target_link_options(${M_NAME} PRIVATE "LINKER:--no-undefined")
  endif()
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
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} shamble_test_support GTest::gtest GTest::gtest_main GTest::gmock)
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
