// Libraries opened at their first call (cmake/ShambleLazyLibraries.cmake):
// nothing is loaded before, each function's first call reaches it with every
// argument where the caller put it (integer and vector registers, the stack),
// first calls from many threads at once all get through, and the program
// itself maps none of these libraries at launch.
#include "RunProgram.h"

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/Recast.h>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <array>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

class LazyLibrary : public testing::Test {
protected:
    void SetUp() override {
        if (!SHAMBLE_LAZY_ENTRY_POINTS) GTEST_SKIP() << "this build links the navigation libraries at launch";
    }
};

bool Loaded(const char* soname) {
    void* h = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

TEST_F(LazyLibrary, OpensAtTheFirstCallAndEveryFirstCallKeepsItsArguments) {
    ASSERT_FALSE(Loaded("libRecast.so.1"));
    // A float in a vector register between pointers.
    const float bmin[3] = {-1.5f, 0.0f, -2.0f};
    const float bmax[3] = {2.5f, 1.0f, 6.0f};
    int w = -1, h = -1;
    rcCalcGridSize(bmin, bmax, 0.5f, &w, &h);
    EXPECT_TRUE(Loaded("libRecast.so.1"));
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 16);

    rcContext ctx(false);
    rcHeightfield* hf = rcAllocHeightfield();
    ASSERT_NE(hf, nullptr);
    // Six integer arguments and two floats.
    ASSERT_TRUE(rcCreateHeightfield(&ctx, *hf, w, h, bmin, bmax, 0.5f, 0.25f));
    EXPECT_EQ(hf->width, 8);
    EXPECT_EQ(hf->height, 16);
    EXPECT_FLOAT_EQ(hf->cs, 0.5f);
    EXPECT_FLOAT_EQ(hf->ch, 0.25f);
    EXPECT_FLOAT_EQ(hf->bmin[0], -1.5f);
    EXPECT_FLOAT_EQ(hf->bmax[2], 6.0f);

    // Eight arguments: the heightfield and the merge threshold on the stack.
    // One floor triangle over the cells x 0..3, z 0..3 (and a little more).
    const float verts[] = {-1.5f, 0.5f, -2.0f, 0.6f, 0.5f, -2.0f, -1.5f, 0.5f, 0.1f};
    const int tris[] = {0, 2, 1};
    const unsigned char areas[] = {RC_WALKABLE_AREA};
    ASSERT_TRUE(rcRasterizeTriangles(&ctx, verts, 3, tris, areas, 1, *hf, 1));
    int spans = 0;
    for (int i = 0; i < w * h; ++i)
        for (const rcSpan* s = hf->spans[i]; s; s = s->next) {
            ++spans;
            EXPECT_EQ(s->area, RC_WALKABLE_AREA);
            EXPECT_EQ(s->smin, 2u);  // 0.5 m over the floor in cells of 0.25 m
        }
    EXPECT_GE(spans, 6);
    EXPECT_TRUE(hf->spans[0] != nullptr);
    EXPECT_TRUE(hf->spans[w * 15] == nullptr);
    rcFreeHeightField(hf);
}

TEST_F(LazyLibrary, FirstCallsFromManyThreadsAtOnceAllGetThrough) {
    ASSERT_FALSE(Loaded("libDetour.so.1"));
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::array<int, kThreads> maxTiles{};
    std::array<float, kThreads> tileWidth{};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            dtNavMesh* mesh = dtAllocNavMesh();
            if (!mesh) return;
            dtNavMeshParams params{};
            params.tileWidth = 4.0f + static_cast<float>(t);
            params.tileHeight = 4.0f;
            params.maxTiles = 16 << t;
            params.maxPolys = 64;
            if (dtStatusSucceed(mesh->init(&params))) {
                maxTiles[t] = mesh->getMaxTiles();
                tileWidth[t] = mesh->getParams()->tileWidth;
            }
            dtFreeNavMesh(mesh);
        });
    for (std::thread& th : threads) th.join();
    EXPECT_TRUE(Loaded("libDetour.so.1"));
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(maxTiles[t], 16 << t) << "thread " << t;
        EXPECT_FLOAT_EQ(tileWidth[t], 4.0f + static_cast<float>(t)) << "thread " << t;
    }
}

TEST_F(LazyLibrary, TheProgramMapsNoNavigationLibraryOrFmtAtLaunch) {
    // The dynamic loader lists what it maps before main and stops there.
    const shamble_test::RunResult r = shamble_test::RunCommand("LD_TRACE_LOADED_OBJECTS=1 " SHAMBLE_BIN);
    ASSERT_EQ(r.exitCode, 0) << r.all;
    EXPECT_NE(r.all.find("libstdc++.so"), std::string::npos) << r.all;
    for (const char* lib : {"libRecast", "libDetour", "libDetourCrowd", "libDetourTileCache", "libfmt"})
        EXPECT_EQ(r.all.find(lib), std::string::npos) << lib << " in\n" << r.all;
}

}  // namespace
