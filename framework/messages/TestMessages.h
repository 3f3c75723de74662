#pragma once
// Records of the bus self-test scene; they carry nothing.
namespace TestMessageSystem {
struct TestData {};
struct TestData2 {};
struct TestData3 {};
}  // namespace TestMessageSystem
