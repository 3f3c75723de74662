# shamble_module(NAME <target> [DEPS <targets...>] [PUBLIC_DEPS <targets...>])
# Builds every .cpp of the calling folder into a shared library (shared, so
# that every static registration of component types runs without
# whole-archive tricks). Headers are
# included as "engine/core/Engine.h" from the repository root.
function(shamble_module)
  cmake_parse_arguments(M "" "NAME" "DEPS;PUBLIC_DEPS" ${ARGN})
  file(GLOB M_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp)
  if(NOT M_SOURCES)
    # A folder with headers only (or none yet) still gives a target to link.
    add_library(${M_NAME} INTERFACE)
    target_include_directories(${M_NAME} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${M_NAME} INTERFACE ${M_PUBLIC_DEPS} ${M_DEPS})
    target_compile_definitions(${M_NAME} INTERFACE SHAMBLE_ASSET_DIR="${SHAMBLE_ASSET_DIR}")
    return()
  endif()
  add_library(${M_NAME} SHARED ${M_SOURCES})
  target_include_directories(${M_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${M_NAME} PUBLIC ${M_PUBLIC_DEPS} PRIVATE ${M_DEPS})
  target_compile_definitions(${M_NAME} PUBLIC SHAMBLE_ASSET_DIR="${SHAMBLE_ASSET_DIR}")
endfunction()

# shamble_test(NAME <exe> SOURCES <files...> DEPS <targets...>)
# One GoogleTest program; each test becomes a CTest case.
function(shamble_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;DEPS" ${ARGN})
  set(present)
  foreach(src ${T_SOURCES})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${src})
      list(APPEND present ${src})
    else()
      message(WARNING "${T_NAME}: test source ${src} is missing; left out")
    endif()
  endforeach()
  if(NOT present)
    return()
  endif()
  add_executable(${T_NAME} ${present})
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} shamble_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${T_NAME} PRIVATE SHAMBLE_TEST_DIR="${PROJECT_SOURCE_DIR}/tests")
  include(GoogleTest)
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "SHAMBLE_SETTINGS_DIR=${CMAKE_BINARY_DIR}/test-settings/${T_NAME}")
endfunction()
