#pragma once
// Types that test files define for themselves. A test file lists them in a
// register function and hands it over with SHAMBLE_TEST_TYPES(fn); the test
// main (TestMain.cpp) runs those functions once, after the modules' own.
#include <vector>

namespace engine {
class TypeRegistry;
}  // namespace engine

namespace shamble_test {

using TypeRegisterFn = void (*)(engine::TypeRegistry&);
// Only collects the function; nothing registers before main.
std::vector<TypeRegisterFn>& TestTypeFunctions();
struct TestTypes {
    explicit TestTypes(TypeRegisterFn fn) { TestTypeFunctions().push_back(fn); }
};
// Registers the types of every module this test program links, in the
// program's order, then the test files' own types.
void RegisterTypes(engine::TypeRegistry& types);

}  // namespace shamble_test

#define SHAMBLE_TEST_TYPES_CAT2(a, b) a##b
#define SHAMBLE_TEST_TYPES_CAT(a, b) SHAMBLE_TEST_TYPES_CAT2(a, b)
#define SHAMBLE_TEST_TYPES(fn) \
    static const ::shamble_test::TestTypes SHAMBLE_TEST_TYPES_CAT(shamble_test_types_, __COUNTER__)(fn)
