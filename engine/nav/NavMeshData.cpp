/*
 * Turns level triangles into a tiled Detour navigation mesh, saves and restores it as a
 * checksummed file, and answers placement, path and obstacle requests on it. A build runs from
 * triangles through Recast height fields to layers, which Mesh::Init hands to the tile cache and
 * turns into polygons; a load joins at the layers. BuildApart and Read fill a separate
 * NavMeshBuilt, and Adopt swaps it in and raises generation_. Obstacles are queued in the current
 * mesh's tile cache until UpdateObstacles runs, so a swap loses them. Const queries write kept
 * answers, so two threads must not share one object unguarded.
 */
#include "engine/nav/NavMeshData.h"
#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/DetourPathCorridor.h>
#include <recastnavigation/DetourTileCache.h>
#include <recastnavigation/DetourTileCacheBuilder.h>
#include <recastnavigation/Recast.h>
#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

namespace engine {

namespace {

// The one polygon flag in use: WalkFlags sets it on the polygons and the filter in Mesh asks for
// it. If the two disagreed, the queries would find nothing.
constexpr unsigned short kWalkFlag = 0x01;
constexpr int kMaxPathPolys = 256;
constexpr int kMaxCorners = 256;
// Bounds both the layers BuildApart stores for one tile position and the tlayer values Read
// accepts, so the two have to change together. Detour's tile cache itself builds at most 32 layers
// at one position.
constexpr int kMaxLayersPerTile = 32;
// Tiles of the navigation mesh are addressed with 14 bits at most (32-bit
// polygon references: tile bits + polygon bits <= 22).
constexpr int kMaxTileBits = 14;

// Smallest power of two not below v: 5 gives 8, 8 gives 8, and 1 or less gives 1. Doubling would
// overflow for v above 2^30, so Read checks the range of a stored value before calling this.
int NextPow2(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}
// Rounds down: 8 gives 3, 5 gives 2, and 1 or less gives 0. Callers pass powers of two, for which
// the result is exact.
int Log2(int v) {
    int r = 0;
    while ((1 << (r + 1)) <= v) ++r;
    return r;
}

// Layers are small and built once per level; keeping them uncompressed
// spares a compression library and keeps rebuilds fast.
struct PlainCompressor final : dtTileCacheCompressor {
    // A plain copy never grows, so the worst case is the input size itself.
    int maxCompressedSize(const int bufferSize) override { return bufferSize; }
    dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                      const int maxCompressedSize, int* compressedSize) override {
        if (bufferSize > maxCompressedSize) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        std::memcpy(compressed, buffer, static_cast<std::size_t>(bufferSize));
        *compressedSize = bufferSize;
        return DT_SUCCESS;
    }
    // For a layer of 10 x 10 cells Detour passes a buffer of 400 bytes, and the stored part must
    // be exactly 300. The last 100 bytes are left as they are, for the regions that Detour works
    // out afterwards.
    dtStatus decompress(const unsigned char* compressed, const int compressedSize, unsigned char* buffer,
                        const int maxBufferSize, int* bufferSize) override {
        // The buffer holds four bytes per cell (heights, areas, connections
        // and regions); the stored layer has exactly the first three.
        if (maxBufferSize % 4 != 0 || compressedSize != maxBufferSize / 4 * 3) return DT_FAILURE | DT_INVALID_PARAM;
        std::memcpy(buffer, compressed, static_cast<std::size_t>(compressedSize));
        *bufferSize = compressedSize;
        return DT_SUCCESS;
    }
};

// Walkable polygons get the walk flag; carved ones (null area) never reach here.
struct WalkFlags final : dtTileCacheMeshProcess {
    void process(dtNavMeshCreateParams* params, unsigned char* polyAreas, unsigned short* polyFlags) override {
        for (int i = 0; i < params->polyCount; ++i) {
            // Area 0 becomes the ordinary ground area of the finished polygons. It indexes the
            // filter's cost table, so a different number here would pick another cost entry.
            if (polyAreas[i] == DT_TILECACHE_WALKABLE_AREA) polyAreas[i] = 0;
            polyFlags[i] = kWalkFlag;
        }
    }
};

struct Layer {
    unsigned char* data = nullptr;  // dtAlloc'ed; owned until handed to the tile cache
    int size = 0;
};

// One built mesh with everything it needs; swapped in whole, so a failed
// build or load leaves the previous mesh as it was.
struct Mesh {
    NavMeshSettings settings;
    PlainCompressor compressor;
    dtTileCacheAlloc alloc;
    WalkFlags process;
    // The cache keeps pointers to alloc, compressor and process above, and the query keeps one to
    // nav. That is why a Mesh can't be copied and lives behind a pointer.
    dtTileCache* cache = nullptr;
    dtNavMesh* nav = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    // Kept after Init because Save writes these values back out; navParams can be derived from
    // them again, as Read does.
    dtTileCacheParams cacheParams{};
    dtNavMeshParams navParams{};

    Mesh() {
        filter.setIncludeFlags(kWalkFlag);
        filter.setExcludeFlags(0);
    }
    // The query goes before the mesh it points to. The cache is freed while compressor, alloc and
    // process still exist, since members are destroyed after this body; it also frees the layer
    // data it took over.
    ~Mesh() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(nav);
        dtFreeTileCache(cache);
    }
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Takes ownership of every layer, whatever happens.
    bool Init(std::vector<Layer>& layers, int tilesX, int tilesZ, std::string& error) {
        // Frees the layers from the given index on. Those before it already belong to the cache,
        // and freeing them here too would release the same memory twice.
        auto freeLayers = [&](std::size_t from) {
            for (std::size_t i = from; i < layers.size(); ++i) dtFree(layers[i].data);
            layers.clear();
        };
        cache = dtAllocTileCache();
        nav = dtAllocNavMesh();
        query = dtAllocNavMeshQuery();
        if (!cache || !nav || !query) {
            freeLayers(0);
            error = "out of memory";
            return false;
        }
        if (dtStatusFailed(cache->init(&cacheParams, &alloc, &compressor, &process))) {
            freeLayers(0);
            error = "the tile cache could not be set up";
            return false;
        }
        if (dtStatusFailed(nav->init(&navParams))) {
            freeLayers(0);
            error = "the navigation mesh could not be set up";
            return false;
        }
        // 2048 is the number of search nodes the query may use. A path search that runs out of
        // them returns the best partial route it has, which CalculatePath reports as partial.
        if (dtStatusFailed(query->init(nav, 2048))) {
            freeLayers(0);
            error = "the navigation query could not be set up";
            return false;
        }
        for (std::size_t i = 0; i < layers.size(); ++i) {
            // With DT_COMPRESSEDTILE_FREE_DATA the cache owns the data once the call succeeds.
            // After a refusal it is still ours, so the cleanup below starts at i and not at i + 1.
            dtStatus s = cache->addTile(layers[i].data, layers[i].size, DT_COMPRESSEDTILE_FREE_DATA, nullptr);
            if (dtStatusFailed(s)) {
                freeLayers(i);
                error = fmt::format("tile layer {} was refused (damaged or duplicate)", i);
                return false;
            }
        }
        // The pointers now belong to the cache. Emptying the list keeps a caller's own cleanup
        // from freeing them again.
        layers.clear();
        // Goes over the tile grid rather than the layers: one call builds the stored layers at
        // that position, and a position without layers succeeds and adds nothing.
        for (int z = 0; z < tilesZ; ++z)
            for (int x = 0; x < tilesX; ++x)
                if (dtStatusFailed(cache->buildNavMeshTilesAt(x, z, nav))) {
                    error = fmt::format("tile ({}, {}) could not be built", x, z);
                    return false;
                }
        return true;
    }

    int tilesX = 0, tilesZ = 0;
    std::uint64_t source = 0;  // SourceKey of what it was built from
};

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// FNV-1a: detects a damaged or truncated file before Detour reads it.
std::uint64_t Checksum(const unsigned char* p, std::size_t n) {
    // Both constants are part of the file format and of SourceKey. Changing either makes existing
    // files fail their checksum.
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

// Detour's layer builder follows a cell's connection bits without bounds
// checks: a connection off the grid, to a cell without ground or only one way
// makes it read outside the layer, and a region that starts surrounded by
// itself divides by zero. Layers this code saves have none of these, so a
// file that does is damaged. `grids` holds the heights, areas and
// connections of the cells, one grid after the other.
bool CellsConsistent(const dtTileCacheLayerHeader& h, const unsigned char* grids) {
    // Steps for Detour's directions 0 to 3: -x, +z, +x, -z. The order has to match the connection
    // bits, and opposite directions lie two apart, which the back-link test below relies on.
    static constexpr int kDx[4] = {-1, 0, 1, 0};
    static constexpr int kDy[4] = {0, 1, 0, -1};
    const int w = h.width, rows = h.height, n = w * rows;
    const unsigned char* areas = grids + n;
    const unsigned char* cons = grids + 2 * n;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = x + y * w;
            // The low four bits link cells within the layer. The high four mark portals to
            // neighbouring tiles, which may well point off the grid, so they are masked out.
            const unsigned con = cons[i] & 0xfu;
            if (con != 0 && areas[i] == DT_TILECACHE_NULL_AREA) return false;
            for (int d = 0; d < 4; ++d) {
                if (!(con & (1u << d))) continue;
                const int nx = x + kDx[d], ny = y + kDy[d];
                if (nx < 0 || ny < 0 || nx >= w || ny >= rows) return false;
                const int j = nx + ny * w;
                // The neighbour must link back. For d = 0 (-x) the bit tested in the neighbour is
                // (0 + 2) & 3 = 2 (+x); for d = 3 it is 5 & 3 = 1.
                if (areas[j] == DT_TILECACHE_NULL_AREA || !(cons[j] & (1u << ((d + 2) & 3)))) return false;
            }
        }
    return true;
}

constexpr std::uint32_t kFileMagic = 0x56414e53;  // "SNAV"
// 2: the fingerprint of the build's input follows the version.
constexpr std::uint32_t kFileVersion = 2;

// Appends values as raw bytes in the machine's own byte order. Put suits plain numbers: a struct
// with padding would write undefined bytes, and a type holding pointers could not be read back.
class Writer {
public:
    template <class T>
    void Put(const T& v) {
        const auto* p = reinterpret_cast<const unsigned char*>(&v);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
    void PutBytes(const unsigned char* p, int n) { bytes.insert(bytes.end(), p, p + n); }
    std::vector<unsigned char> bytes;
};

// Walks a byte buffer it doesn't own, so the buffer must outlive both the reader and the pointers
// Take returns. at_ never passes n_.
class Reader {
public:
    Reader(const unsigned char* p, std::size_t n) : p_(p), n_(n) {}
    template <class T>
    bool Get(T& v) {
        // Compares with what is left instead of computing at_ + sizeof(T). Since at_ <= n_ the
        // subtraction can't wrap. On failure neither v nor the position changes.
        if (n_ - at_ < sizeof(T)) return false;
        std::memcpy(&v, p_ + at_, sizeof(T));
        at_ += sizeof(T);
        return true;
    }
    // Returns a pointer into the buffer without copying. It may be unaligned, so callers copy
    // structures out with memcpy.
    const unsigned char* Take(std::size_t n) {
        if (n_ - at_ < n) return nullptr;
        const unsigned char* r = p_ + at_;
        at_ += n;
        return r;
    }
    // Lets Read refuse a file that carries more bytes than its tile count accounts for.
    bool done() const { return at_ == n_; }

private:
    const unsigned char* p_;
    std::size_t n_;
    std::size_t at_ = 0;
};

}  // namespace

struct NavMeshTiles : Mesh {};

// These are defaulted here because destroying or moving the owning pointer needs the complete
// NavMeshTiles, which is defined just above.
NavMeshBuilt::NavMeshBuilt() = default;
NavMeshBuilt::~NavMeshBuilt() = default;
NavMeshBuilt::NavMeshBuilt(NavMeshBuilt&&) noexcept = default;
NavMeshBuilt& NavMeshBuilt::operator=(NavMeshBuilt&&) noexcept = default;

// Sums the straight pieces between corners: (0,0,0), (3,0,0), (3,0,4) give 3 + 4 = 7. With no
// corner or a single one the loop doesn't run and the length is 0.
float NavMeshPath::Length() const {
    float len = 0;
    for (std::size_t i = 1; i < corners.size(); ++i) len += glm::length(corners[i] - corners[i - 1]);
    return len;
}

struct NavMeshData::Impl {
    std::unique_ptr<NavMeshTiles> mesh;
    NavMeshSettings defaults;
};

NavMeshData::NavMeshData() : impl_(std::make_unique<Impl>()) {}
NavMeshData::~NavMeshData() = default;

bool NavMeshData::built() const { return impl_->mesh != nullptr; }
// The reference points into the current mesh or the defaults, so it must not be kept across Adopt
// or Clear. The same holds for the pointers from the three getters below.
const NavMeshSettings& NavMeshData::settings() const {
    return impl_->mesh ? impl_->mesh->settings : impl_->defaults;
}
dtNavMesh* NavMeshData::navMesh() const { return impl_->mesh ? impl_->mesh->nav : nullptr; }
dtNavMeshQuery* NavMeshData::query() const { return impl_->mesh ? impl_->mesh->query : nullptr; }
const dtQueryFilter* NavMeshData::filter() const { return impl_->mesh ? &impl_->mesh->filter : nullptr; }

// Without a mesh this does nothing and generation_ stays put, so repeated calls don't look like
// changes. Dropping the mesh also drops its queued obstacle work, hence the reset of
// pendingObstacles_.
void NavMeshData::Clear() {
    if (!impl_->mesh) return;
    impl_->mesh.reset();
    ++generation_;
    pendingObstacles_ = false;
}

int NavMeshData::tileCount() const {
    if (!impl_->mesh) return 0;
    // Must be a pointer to const: Detour makes just the const overload of getTile public.
    const dtNavMesh* nav = impl_->mesh->nav;
    int n = 0;
    for (int i = 0; i < nav->getMaxTiles(); ++i) {
        const dtMeshTile* t = nav->getTile(i);
        // getTile returns a slot for each index up to the maximum; a slot without a header is
        // unused. Since maxTiles is rounded up to a power of two, unused slots are normal.
        if (t && t->header) ++n;
    }
    return n;
}

int NavMeshData::polygonCount() const {
    if (!impl_->mesh) return 0;
    const dtNavMesh* nav = impl_->mesh->nav;
    int n = 0;
    for (int i = 0; i < nav->getMaxTiles(); ++i) {
        const dtMeshTile* t = nav->getTile(i);
        if (t && t->header) n += t->header->polyCount;
    }
    return n;
}

// An empty result is ignored, so a failed build can't remove the current mesh. Otherwise the old
// mesh is destroyed at once, and with it the polygon references, obstacle references and raw
// pointers taken from it; generation_ tells holders to fetch new ones.
void NavMeshData::Adopt(NavMeshBuilt&& built) {
    if (!built.tiles_) return;
    impl_->mesh = std::move(built.tiles_);
    skipped_ = built.skipped_;
    ++generation_;
    pendingObstacles_ = false;
    ForgetSample();
}

namespace {
// The caller guarantees that i + 2 is a valid index. The range tests come first because Finite
// reads the vertices those indices name.
bool UsableTriangle(const NavGeometry& g, std::size_t i) {
    const int n = static_cast<int>(g.vertices.size());
    const int a = g.indices[i], b = g.indices[i + 1], c = g.indices[i + 2];
    return a >= 0 && b >= 0 && c >= 0 && a < n && b < n && c < n && Finite(g.vertices[a]) && Finite(g.vertices[b]) &&
           Finite(g.vertices[c]);
}
}  // namespace

// Hashes what shapes the tiles: the corners of the usable triangles in their order, then the build
// settings. maxAgents and the placement distances are left out, as BuildApart doesn't use them, so
// changing them doesn't make a stored mesh stale. The same triangles in another order give another
// key.
std::uint64_t NavMeshData::SourceKey(const NavGeometry& geometry, const NavMeshSettings& s) {
    // Corners rounded to 0.1 mm: the same level gives the same key although
    // its transforms may differ in the last bits from build to build.
    std::vector<std::int64_t> words;
    // Three coordinates for each index, plus six rounded settings and two whole ones: one triangle
    // needs 9 + 8 = 17 words.
    words.reserve(geometry.indices.size() * 3 + 8);
    for (std::size_t i = 0; i + 2 < geometry.indices.size(); i += 3) {
        if (!UsableTriangle(geometry, i)) continue;
        for (int k = 0; k < 3; ++k) {
            const Vec3& v = geometry.vertices[geometry.indices[i + k]];
            // 1.00003 becomes 10000.3 and then 10000, the same word as for 1.0. Values on either
            // side of a rounding step still differ.
            for (float f : {v.x, v.y, v.z}) words.push_back(std::llround(static_cast<double>(f) * 1e4));
        }
    }
    for (float f : {s.agentRadius, s.agentHeight, s.stepHeight, s.maxSlope, s.cellSize, s.cellHeight})
        words.push_back(std::llround(static_cast<double>(f) * 1e6));
    words.push_back(s.tileSize);
    words.push_back(s.maxObstacles);
    const std::uint64_t key =
        Checksum(reinterpret_cast<const unsigned char*>(words.data()), words.size() * sizeof(std::int64_t));
    return key ? key : 1;  // 0 stands for "no mesh"
}

// Works on a copy because Validate may adjust the settings; the mesh records the values really
// used. On failure the current mesh stays, but skipped_ already tells of the failed attempt.
bool NavMeshData::Build(const NavGeometry& geometry, const NavMeshSettings& requested, std::string& error) {
    NavMeshSettings s = requested;
    s.Validate("navigation mesh build");
    NavMeshBuilt built;
    const bool ok = BuildApart(geometry, s, built, error);
    skipped_ = built.skipped_;
    if (!ok) return false;
    Adopt(std::move(built));
    return true;
}

// Touches no member of this object, so the current mesh keeps answering while it runs. The
// settings must have been validated, since they are divided by here without a check. out is
// emptied first and gets its mesh at the very end; its skipped count is filled even when no usable
// triangle is left.
bool NavMeshData::BuildApart(const NavGeometry& geometry, const NavMeshSettings& s, NavMeshBuilt& out,
                             std::string& error) {
    out = NavMeshBuilt();

    // Keep only triangles with valid indices and finite corners.
    std::vector<float> verts;
    verts.reserve(geometry.vertices.size() * 3);
    // Vertices are copied without sorting out the bad ones, so the triangle indices stay valid. A
    // non-finite vertex does no harm, as no kept triangle refers to it.
    for (const Vec3& v : geometry.vertices) verts.insert(verts.end(), {v.x, v.y, v.z});
    const int nverts = static_cast<int>(geometry.vertices.size());
    std::vector<int> tris;
    tris.reserve(geometry.indices.size());
    int skipped = 0;
    for (std::size_t i = 0; i + 2 < geometry.indices.size(); i += 3) {
        if (!UsableTriangle(geometry, i)) {
            ++skipped;
            continue;
        }
        tris.insert(tris.end(), {geometry.indices[i], geometry.indices[i + 1], geometry.indices[i + 2]});
    }
    const int ntris = static_cast<int>(tris.size() / 3);
    out.skipped_ = skipped;
    if (ntris == 0) {
        error = skipped ? fmt::format("no usable geometry ({} triangles with bad indices or non-finite corners)", skipped)
                        : "no walkable geometry in the level";
        return false;
    }

    // The bounds come from the kept triangles, not from the vertex list. A stray unused vertex
    // would otherwise stretch the grid.
    float bmin[3] = {INFINITY, INFINITY, INFINITY}, bmax[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (int i = 0; i < ntris * 3; ++i) {
        const float* v = &verts[static_cast<std::size_t>(tris[i]) * 3];
        for (int k = 0; k < 3; ++k) {
            bmin[k] = std::min(bmin[k], v[k]);
            bmax[k] = std::max(bmax[k], v[k]);
        }
    }
    // Room above the highest floor for the agent to stand.
    bmax[1] += s.agentHeight;

    const float cs = s.cellSize, ch = s.cellHeight;
    // Recast rounds span tops up to whole cells. With the grid's base a hair
    // below a whole number of cells, floors at whole-cell heights (0, 0.5 m,
    // 1 m...) come out exact instead of a cell too high.
    bmin[1] = std::floor(bmin[1] / ch) * ch - ch + ch * 1e-3f;

    // Height and radius round up and climb rounds down, so the agent isn't let through where it
    // wouldn't fit. With 0.2 m cell height, 1.75 m tall is 8.75, so 9 cells, and a 0.5 m step is
    // 2.5, so 2 cells.
    const int walkableHeight = static_cast<int>(std::ceil(s.agentHeight / ch));
    const int walkableClimb = static_cast<int>(std::floor(s.stepHeight / ch));
    const int walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cs));
    const int ts = s.tileSize;
    // Erosion by the radius needs to see the ground beyond the tile's edge, or neighbouring tiles
    // would not match. A radius of 2 cells gives a border of 5, and a tile of 48 cells a field of
    // 58.
    const int border = walkableRadius + 3;
    const int fieldSize = ts + border * 2;

    // Has to come before rcCalcGridSize, which turns the same quotients into int; a huge level
    // would overflow there.
    if ((bmax[0] - bmin[0]) / cs > 1e6f || (bmax[2] - bmin[2]) / cs > 1e6f || (bmax[1] - bmin[1]) / ch > 65000.0f) {
        error = fmt::format("the level is too large for cells of {} m ({:.0f} x {:.0f} x {:.0f} m)", cs,
                            bmax[0] - bmin[0], bmax[1] - bmin[1], bmax[2] - bmin[2]);
        return false;
    }
    int gw = 0, gh = 0;
    rcCalcGridSize(bmin, bmax, cs, &gw, &gh);
    // Rounds up, so a partly filled last tile counts: 100 cells with tiles of 48 give (100 + 47) /
    // 48 = 3.
    const int tw = std::max(1, (gw + ts - 1) / ts), th = std::max(1, (gh + ts - 1) / ts);
    // Multiplied as long long because two large tile counts can exceed an int.
    if (static_cast<long long>(tw) * th > (1 << kMaxTileBits)) {
        error = fmt::format("the level needs {} x {} tiles, more than {}; raise cellSize or tileSize", tw, th,
                            1 << kMaxTileBits);
        return false;
    }

    // Bucket triangles by the tiles (with border) they overlap, so that each
    // tile rasterises only its own.
    const float tileWorld = ts * cs;
    std::vector<std::vector<int>> buckets(static_cast<std::size_t>(tw) * th);
    for (int t = 0; t < ntris; ++t) {
        float mn[2] = {INFINITY, INFINITY}, mx[2] = {-INFINITY, -INFINITY};
        for (int k = 0; k < 3; ++k) {
            const float* v = &verts[static_cast<std::size_t>(tris[t * 3 + k]) * 3];
            mn[0] = std::min(mn[0], v[0]);
            mx[0] = std::max(mx[0], v[0]);
            mn[1] = std::min(mn[1], v[2]);
            mx[1] = std::max(mx[1], v[2]);
        }
        // Example with 14.4 m tiles, a 1.5 m border and bmin at 0: a triangle from x = 13 to 14
        // reaches 15.5 with the pad and lands in tiles 0 and 1. Tile 1 needs it because its field
        // starts at 12.9. At the level's edge the padded range leaves the grid, hence the clamp.
        const float pad = border * cs;
        const int x0 = std::clamp(static_cast<int>(std::floor((mn[0] - pad - bmin[0]) / tileWorld)), 0, tw - 1);
        const int x1 = std::clamp(static_cast<int>(std::floor((mx[0] + pad - bmin[0]) / tileWorld)), 0, tw - 1);
        const int z0 = std::clamp(static_cast<int>(std::floor((mn[1] - pad - bmin[2]) / tileWorld)), 0, th - 1);
        const int z1 = std::clamp(static_cast<int>(std::floor((mx[1] + pad - bmin[2]) / tileWorld)), 0, th - 1);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) buckets[static_cast<std::size_t>(z) * tw + x].push_back(t);
    }

    rcContext ctx(false);
    PlainCompressor compressor;
    std::vector<Layer> layers;
    // Layers belong to this function until Init takes them, so the early returns after this point
    // must call it.
    auto freeLayers = [&] {
        for (Layer& l : layers) dtFree(l.data);
        layers.clear();
    };
    std::vector<int> tileTris;
    std::vector<unsigned char> areas;
    for (int z = 0; z < th; ++z) {
        for (int x = 0; x < tw; ++x) {
            const std::vector<int>& bucket = buckets[static_cast<std::size_t>(z) * tw + x];
            // No triangle reaches this tile, so it gets no layer and later no polygons.
            if (bucket.empty()) continue;
            tileTris.clear();
            for (int t : bucket) tileTris.insert(tileTris.end(), {tris[t * 3], tris[t * 3 + 1], tris[t * 3 + 2]});
            const int nt = static_cast<int>(bucket.size());
            // 0 is Recast's null area, and the vector is reused, so it must be reset for each
            // tile. rcMarkWalkableTriangles raises just the triangles that are flat enough;
            // steeper ones stay 0 but are still rasterised, and so block the way.
            areas.assign(static_cast<std::size_t>(nt), 0);

            float tbmin[3] = {bmin[0] + x * tileWorld - border * cs, bmin[1], bmin[2] + z * tileWorld - border * cs};
            float tbmax[3] = {bmin[0] + (x + 1) * tileWorld + border * cs, bmax[1],
                              bmin[2] + (z + 1) * tileWorld + border * cs};

            rcHeightfield* hf = rcAllocHeightfield();
            rcCompactHeightfield* chf = rcAllocCompactHeightfield();
            rcHeightfieldLayerSet* lset = rcAllocHeightfieldLayerSet();
            // The steps below run while ok holds, and a failure falls through to the shared
            // cleanup instead of returning from the middle.
            bool ok = hf && chf && lset && rcCreateHeightfield(&ctx, *hf, fieldSize, fieldSize, tbmin, tbmax, cs, ch);
            if (ok) {
                rcMarkWalkableTriangles(&ctx, s.maxSlope, verts.data(), nverts, tileTris.data(), nt, areas.data());
                ok = rcRasterizeTriangles(&ctx, verts.data(), nverts, tileTris.data(), areas.data(), nt, *hf,
                                          walkableClimb);
            }
            if (ok) {
                // The order counts. The first filter makes low steps such as kerbs walkable; the
                // next two take away ledges and places with too little headroom. Run last, the
                // first could bring back what they removed.
                rcFilterLowHangingWalkableObstacles(&ctx, walkableClimb, *hf);
                rcFilterLedgeSpans(&ctx, walkableHeight, walkableClimb, *hf);
                rcFilterWalkableLowHeightSpans(&ctx, walkableHeight, *hf);
                ok = rcBuildCompactHeightfield(&ctx, walkableHeight, walkableClimb, *hf, *chf);
            }
            // Shrinks the walkable area by the agent's radius, so a path along the edge of a
            // polygon still keeps the agent's body clear of walls. It must happen before the
            // layers are cut out.
            if (ok) ok = rcErodeWalkableArea(&ctx, walkableRadius, *chf);
            if (ok) ok = rcBuildHeightfieldLayers(&ctx, *chf, border, walkableHeight, *lset);
            if (ok) {
                // Layers beyond the limit are left out of the mesh.
                for (int i = 0; i < std::min(lset->nlayers, kMaxLayersPerTile) && ok; ++i) {
                    const rcHeightfieldLayer& L = lset->layers[i];
                    dtTileCacheLayerHeader header{};
                    header.magic = DT_TILECACHE_MAGIC;
                    header.version = DT_TILECACHE_VERSION;
                    header.tx = x;
                    header.ty = z;
                    header.tlayer = i;
                    dtVcopy(header.bmin, L.bmin);
                    dtVcopy(header.bmax, L.bmax);
                    // The header has one byte for each of these cell counts. The layer comes
                    // without the border, so its width is tileSize, which must therefore not
                    // exceed 255.
                    header.width = static_cast<unsigned char>(L.width);
                    header.height = static_cast<unsigned char>(L.height);
                    header.minx = static_cast<unsigned char>(L.minx);
                    header.maxx = static_cast<unsigned char>(L.maxx);
                    header.miny = static_cast<unsigned char>(L.miny);
                    header.maxy = static_cast<unsigned char>(L.maxy);
                    header.hmin = static_cast<unsigned short>(L.hmin);
                    header.hmax = static_cast<unsigned short>(L.hmax);
                    // This out hides the parameter of the same name until the end of the loop
                    // body.
                    Layer out;
                    ok = dtStatusSucceed(dtBuildTileCacheLayer(&compressor, &header, L.heights, L.areas,
                                                               L.cons, &out.data, &out.size));
                    if (ok) layers.push_back(out);
                }
            }
            // Reached on success and failure alike. dtBuildTileCacheLayer has copied the grids
            // into its own block, so the stored layers don't depend on the set being freed.
            rcFreeHeightfieldLayerSet(lset);
            rcFreeCompactHeightfield(chf);
            rcFreeHeightField(hf);
            if (!ok) {
                freeLayers();
                error = fmt::format("Recast failed on tile ({}, {})", x, z);
                return false;
            }
        }
    }
    if (layers.empty()) {
        error = fmt::format(
            "no walkable surface in the level for an agent of radius {} m, height {} m and max slope {} degrees", s.agentRadius,
            s.agentHeight, s.maxSlope);
        return false;
    }

    auto mesh = std::make_unique<NavMeshTiles>();
    mesh->settings = s;
    mesh->source = SourceKey(geometry, s);
    dtTileCacheParams& cp = mesh->cacheParams;
    dtVcopy(cp.orig, bmin);
    cp.cs = cs;
    cp.ch = ch;
    cp.width = ts;
    cp.height = ts;
    // These three are in metres, while the Recast steps above took them in whole cells.
    cp.walkableHeight = s.agentHeight;
    cp.walkableRadius = s.agentRadius;
    cp.walkableClimb = s.stepHeight;
    cp.maxSimplificationError = 1.3f;
    // Each layer takes one tile slot, in the cache as in the navigation mesh, so both get the same
    // maximum.
    cp.maxTiles = NextPow2(static_cast<int>(layers.size()));
    cp.maxObstacles = s.maxObstacles;
    dtNavMeshParams& np = mesh->navParams;
    dtVcopy(np.orig, bmin);
    np.tileWidth = tileWorld;
    np.tileHeight = tileWorld;
    const int tileBits = Log2(cp.maxTiles);
    if (tileBits > kMaxTileBits) {
        freeLayers();
        error = fmt::format("the level has {} tile layers, more than {}", layers.size(), 1 << kMaxTileBits);
        return false;
    }
    np.maxTiles = cp.maxTiles;
    // Tile and polygon bits share 22 of the 32 bits of a reference; the other 10 are the salt, the
    // least Detour accepts. 100 layers give maxTiles 128, so 7 tile bits and 1 << 15 = 32768
    // polygons a tile. At the limit of 14 tile bits 256 remain.
    np.maxPolys = 1 << (22 - tileBits);
    mesh->tilesX = tw;
    mesh->tilesZ = th;
    // Init has taken the layers even if it fails, so freeLayers isn't called here.
    if (!mesh->Init(layers, tw, th, error)) return false;
    out.tiles_ = std::move(mesh);
    return true;
}

// ------------------------------------------------------------ files

namespace {

// The file has no field names: GetSettings must read the same fields in the same order with the
// same types. A change to either needs a new kFileVersion.
void PutSettings(Writer& w, const NavMeshSettings& s) {
    w.Put(s.agentRadius);
    w.Put(s.agentHeight);
    w.Put(s.stepHeight);
    w.Put(s.maxSlope);
    w.Put(s.cellSize);
    w.Put(s.cellHeight);
    w.Put(s.tileSize);
    w.Put(s.maxAgents);
    w.Put(s.maxObstacles);
    w.Put(s.placementHorizontal);
    w.Put(s.placementVertical);
}

bool GetSettings(Reader& r, NavMeshSettings& s) {
    return r.Get(s.agentRadius) && r.Get(s.agentHeight) && r.Get(s.stepHeight) && r.Get(s.maxSlope) &&
           r.Get(s.cellSize) && r.Get(s.cellHeight) && r.Get(s.tileSize) && r.Get(s.maxAgents) && r.Get(s.maxObstacles) && r.Get(s.placementHorizontal) && r.Get(s.placementVertical);
}

bool AllFinite(const float* f, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(f[i])) return false;
    return true;
}

}  // namespace

// Writes the parameters and the layers, not the polygons, which Read builds again. Obstacles carve
// the polygons and leave the stored layers alone, so a mesh saved with obstacles in place comes
// back without them.
bool NavMeshData::Save(const std::string& path, std::string& error) const {
    const Mesh* m = impl_->mesh.get();
    if (!m) {
        error = "there is no built navigation mesh to save";
        return false;
    }
    Writer w;
    w.Put(kFileMagic);
    w.Put(kFileVersion);
    // Placed right after the version so that Read can tell a stale file before it looks at the
    // settings or tiles.
    w.Put(m->source);
    PutSettings(w, m->settings);
    const dtTileCacheParams& cp = m->cacheParams;
    for (float f : cp.orig) w.Put(f);
    w.Put(cp.cs);
    w.Put(cp.ch);
    w.Put(cp.width);
    w.Put(cp.height);
    w.Put(cp.walkableHeight);
    w.Put(cp.walkableRadius);
    w.Put(cp.walkableClimb);
    w.Put(cp.maxSimplificationError);
    w.Put(cp.maxTiles);
    w.Put(cp.maxObstacles);
    w.Put(m->tilesX);
    w.Put(m->tilesZ);
    // Tiles are counted before they are written because the count precedes them. Both loops must
    // use the same test for a filled slot, or Read would run out of data or find some left over.
    std::int32_t count = 0;
    for (int i = 0; i < m->cache->getTileCount(); ++i) {
        const dtCompressedTile* t = m->cache->getTile(i);
        if (t->header && t->data && t->dataSize > 0) ++count;
    }
    w.Put(count);
    for (int i = 0; i < m->cache->getTileCount(); ++i) {
        const dtCompressedTile* t = m->cache->getTile(i);
        if (!(t->header && t->data && t->dataSize > 0)) continue;
        w.Put(static_cast<std::int32_t>(t->dataSize));
        w.PutBytes(t->data, t->dataSize);
    }
    // Covers all bytes before it, including the file type and version, so it has to be written
    // last.
    w.Put(Checksum(w.bytes.data(), w.bytes.size()));

    // Write beside the target and rename, so a failed write never leaves a
    // half-written mesh under the real name.
    const std::string tmp = path + ".tmp";
    {
        // The inner scope closes the file before the rename below; some systems refuse to rename
        // an open file.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = fmt::format("cannot open {} for writing", tmp);
            return false;
        }
        out.write(reinterpret_cast<const char*>(w.bytes.data()), static_cast<std::streamsize>(w.bytes.size()));
        // Forces buffered bytes out so that a full disk shows up in the test below and not
        // unnoticed at closing.
        out.flush();
        if (!out) {
            error = fmt::format("cannot write {}", tmp);
            std::remove(tmp.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        error = fmt::format("cannot replace {}", path);
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// Passes no source key, so a mesh from other geometry is accepted too. On failure the current mesh
// stays.
bool NavMeshData::Load(const std::string& path, std::string& error) {
    NavMeshBuilt built;
    if (Read(path, nullptr, built, error) != NavMeshFileResult::Loaded) return false;
    Adopt(std::move(built));
    return true;
}

NavMeshFileResult NavMeshData::LoadApart(const std::string& path, std::uint64_t source, NavMeshBuilt& out,
                                         std::string& error) {
    return Read(path, &source, out, error);
}

// Checks from the outside in: checksum, file type, version, source key, settings, parameters, then
// tile by tile. A null source skips the comparison with the key. out stays empty unless the result
// is Loaded, and no member of this object is changed.
NavMeshFileResult NavMeshData::Read(const std::string& path, const std::uint64_t* source, NavMeshBuilt& out,
                                    std::string& error) {
    out = NavMeshBuilt();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = fmt::format("cannot open {}", path);
        return NavMeshFileResult::Missing;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto damaged = [&](const char* what) {
        error = fmt::format("{} is not a usable navigation mesh file: {}", path, what);
        return NavMeshFileResult::Damaged;
    };
    // The checksum alone takes 8 bytes; without this test the subtractions below would wrap around
    // for a shorter file.
    if (bytes.size() < 16) return damaged("too short");
    std::uint64_t stored = 0;
    std::memcpy(&stored, bytes.data() + bytes.size() - sizeof stored, sizeof stored);
    if (stored != Checksum(bytes.data(), bytes.size() - sizeof stored)) return damaged("checksum mismatch (damaged or truncated)");

    Reader r(bytes.data(), bytes.size() - sizeof stored);
    std::uint32_t magic = 0, version = 0;
    if (!r.Get(magic) || magic != kFileMagic) return damaged("wrong file type");
    if (!r.Get(version) || version != kFileVersion) return damaged("unsupported version");

    auto mesh = std::make_unique<NavMeshTiles>();
    if (!r.Get(mesh->source)) return damaged("truncated header");
    // Made from other geometry or settings: readable, but not this level's mesh.
    if (source && mesh->source != *source) {
        error = fmt::format("{} was made from other geometry or settings", path);
        return NavMeshFileResult::Stale;
    }
    if (!GetSettings(r, mesh->settings)) return damaged("truncated settings");
    {
        // Validate gets a copy, so the mesh keeps the settings exactly as stored.
        NavMeshSettings check = mesh->settings;
        if (!check.Validate(path, false)) return damaged("settings out of range");
    }
    dtTileCacheParams& cp = mesh->cacheParams;
    bool ok = true;
    for (float& f : cp.orig) ok = ok && r.Get(f);
    ok = ok && r.Get(cp.cs) && r.Get(cp.ch) && r.Get(cp.width) && r.Get(cp.height) && r.Get(cp.walkableHeight) &&
         r.Get(cp.walkableRadius) && r.Get(cp.walkableClimb) && r.Get(cp.maxSimplificationError) &&
         r.Get(cp.maxTiles) && r.Get(cp.maxObstacles) && r.Get(mesh->tilesX) && r.Get(mesh->tilesZ);
    if (!ok) return damaged("truncated parameters");
    const float floats[] = {cp.orig[0], cp.orig[1], cp.orig[2], cp.cs, cp.ch, cp.walkableHeight,
                            cp.walkableRadius, cp.walkableClimb, cp.maxSimplificationError};
    // The order within the test matters: maxTiles is bounded before NextPow2 sees it. Tile sizes
    // end at 255 because layer headers hold them in a byte, and obstacles at 65535 because Detour
    // keeps their index in 16 bits.
    if (!AllFinite(floats, 9) || cp.cs <= 0 || cp.ch <= 0 || cp.width < 8 || cp.width > 255 || cp.height != cp.width ||
        cp.maxTiles < 1 || cp.maxTiles > (1 << kMaxTileBits) || NextPow2(cp.maxTiles) != cp.maxTiles ||
        cp.maxObstacles < 1 || cp.maxObstacles > 65535 || mesh->tilesX < 1 || mesh->tilesZ < 1 ||
        static_cast<long long>(mesh->tilesX) * mesh->tilesZ > (1 << kMaxTileBits))
        return damaged("parameters out of range");
    // Not stored but derived, by the same formulas as in BuildApart; the two places must stay in
    // step.
    dtNavMeshParams& np = mesh->navParams;
    dtVcopy(np.orig, cp.orig);
    np.tileWidth = np.tileHeight = cp.width * cp.cs;
    np.maxTiles = cp.maxTiles;
    np.maxPolys = 1 << (22 - Log2(cp.maxTiles));

    std::int32_t count = 0;
    if (!r.Get(count) || count < 1 || count > cp.maxTiles) return damaged("bad tile count");
    std::vector<Layer> layers;
    // For failures while layers are still owned here. Before the first layer and after Init,
    // damaged is enough.
    auto fail = [&](const char* what) {
        for (Layer& l : layers) dtFree(l.data);
        return damaged(what);
    };
    // Detour pads the header to a multiple of four bytes before the cell data, so the same
    // rounding finds where the cells start.
    const int headerSize = static_cast<int>((sizeof(dtTileCacheLayerHeader) + 3) & ~std::size_t(3));
    for (int i = 0; i < count; ++i) {
        std::int32_t size = 0;
        // Also turns away negative sizes, which would become huge when cast for Take, and ensures
        // that the header copy below stays inside the tile.
        if (!r.Get(size) || size < headerSize) return fail("bad tile size");
        const unsigned char* src = r.Take(static_cast<std::size_t>(size));
        if (!src) return fail("truncated tile");
        dtTileCacheLayerHeader h;
        std::memcpy(&h, src, sizeof h);
        // Uncompressed layers have a known size, so it must match exactly: 48 x 48 cells take 6912
        // bytes after the header. CellsConsistent relies on this, as it reads three bytes a cell
        // without checking the length.
        if (h.magic != DT_TILECACHE_MAGIC || h.version != DT_TILECACHE_VERSION || h.tx < 0 || h.tx >= mesh->tilesX ||
            h.ty < 0 || h.ty >= mesh->tilesZ || h.tlayer < 0 || h.tlayer >= kMaxLayersPerTile || h.width == 0 ||
            h.height == 0 || h.minx > h.maxx || h.maxx >= h.width || h.miny > h.maxy || h.maxy >= h.height ||
            size != headerSize + h.width * h.height * 3 || !AllFinite(h.bmin, 3) || !AllFinite(h.bmax, 3))
            return fail("bad tile header");
        if (!CellsConsistent(h, src + headerSize)) return fail("bad tile cells");
        Layer l;
        l.size = size;
        // Must come from dtAlloc, because the cache later releases it with dtFree.
        l.data = static_cast<unsigned char*>(dtAlloc(static_cast<std::size_t>(size), DT_ALLOC_PERM));
        if (!l.data) return fail("out of memory");
        std::memcpy(l.data, src, static_cast<std::size_t>(size));
        layers.push_back(l);
    }
    if (!r.done()) return fail("unexpected data after the tiles");
    std::string why;
    // The layers are gone whether Init succeeds or not. Two tiles with the same position and layer
    // number pass the checks above and are refused here.
    if (!mesh->Init(layers, mesh->tilesX, mesh->tilesZ, why)) return damaged(why.c_str());
    out.tiles_ = std::move(mesh);
    return NavMeshFileResult::Loaded;
}

// ------------------------------------------------------------ queries

namespace {
// The same bits: a point a hair away (or -0 for 0) may get another answer.
bool SameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }
}  // namespace

// Remembers the last question and its answer, misses included, so asking again with the same bits
// costs no search. Without a result, hit and polygon are left alone.
bool NavMeshData::SamplePosition(const Vec3& p, const Vec3& halfExtents, Vec3& hit, std::uint32_t* polygon) const {
    const Mesh* m = impl_->mesh.get();
    if (!m || !Finite(p)) return false;
    if (sampleKept_ && SameBits(p, sampleAt_) && SameBits(halfExtents, sampleBox_)) {
        if (!sampleFound_) return false;
        hit = sampleHit_;
        if (polygon) *polygon = samplePolygon_;
        return true;
    }
    std::uint32_t ref = 0;
    sampleFound_ = SampleOnce(p, halfExtents, sampleHit_, ref);
    samplePolygon_ = ref;
    // The point is stored before hit is written, so a caller may pass the same vector as p and
    // hit.
    sampleAt_ = p;
    sampleBox_ = halfExtents;
    sampleKept_ = true;
    if (!sampleFound_) return false;
    hit = sampleHit_;
    if (polygon) *polygon = ref;
    return true;
}

// Expects a mesh and a finite p, which SamplePosition has checked.
bool NavMeshData::SampleOnce(const Vec3& p, const Vec3& halfExtents, Vec3& hit, std::uint32_t& polygon) const {
    const Mesh* m = impl_->mesh.get();
    dtPolyRef ref = 0;
    float nearest[3];
    // A point standing on a polygon (over it, within the tile's climb) is
    // what almost every placement asks about: the nearest-polygon query
    // scores such a polygon 0 and keeps the first one it meets, and every
    // polygon with that score lies under the point, so a box a few
    // centimetres wide around it meets them in the same order as the full
    // box does and gives the same answer, visiting a handful of polygons
    // instead of every one within metres. Any other outcome asks again
    // with the full box.
    constexpr float kNarrow = 0.05f;
    // A box already this narrow in x and z gains nothing from a first try, so it goes straight to
    // the full search.
    if (halfExtents.x > kNarrow || halfExtents.z > kNarrow) {
        const float narrow[3] = {std::min(halfExtents.x, kNarrow), halfExtents.y, std::min(halfExtents.z, kNarrow)};
        bool over = false;
        if (dtStatusSucceed(m->query->findNearestPoly(&p.x, narrow, &m->filter, &ref, nearest, &over)) && ref && over) {
            const dtMeshTile* tile = nullptr;
            const dtPoly* poly = nullptr;
            m->nav->getTileAndPolyByRefUnsafe(ref, &tile, &poly);
            // The query's own score, computed as it does.
            const float d = std::fabs(p.y - nearest[1]) - tile->header->walkableClimb;
            // With a climb of 0.5, a point at height 10.3 over ground at 10 gives 0.3 - 0.5 = -0.2
            // and is accepted. At 10.9 it gives 0.4, and a polygon beside the point might score
            // better, so the full box decides.
            if (!(d > 0)) {
                hit = Vec3(nearest[0], nearest[1], nearest[2]);
                polygon = ref;
                return true;
            }
        }
    }
    return SamplePositionWide(p, halfExtents, hit, &polygon);
}

// The full search, without the kept answer. It can be called directly and checks its input itself.
bool NavMeshData::SamplePositionWide(const Vec3& p, const Vec3& halfExtents, Vec3& hit, std::uint32_t* polygon) const {
    const Mesh* m = impl_->mesh.get();
    if (!m || !Finite(p)) return false;
    dtPolyRef ref = 0;
    float nearest[3];
    const float ext[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
    // Finding no polygon is a success for Detour, with a reference of 0, so both have to be
    // tested.
    if (dtStatusFailed(m->query->findNearestPoly(&p.x, ext, &m->filter, &ref, nearest)) || !ref) return false;
    hit = Vec3(nearest[0], nearest[1], nearest[2]);
    if (polygon) *polygon = ref;
    return true;
}

// Snaps both ends to the mesh, searches a chain of polygons and pulls it tight into corners. path
// is reset first, so a false return leaves it empty and invalid, not with an earlier route. A
// partial path still returns true; callers must look at the status.
bool NavMeshData::CalculatePath(const Vec3& from, const Vec3& to, const Vec3& halfExtents, NavMeshPath& path) const {
    path.corners.clear();
    path.status = NavMeshPathStatus::PathInvalid;
    const Mesh* m = impl_->mesh.get();
    if (!m || !Finite(from) || !Finite(to)) return false;
    const float ext[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
    dtPolyRef startRef = 0, endRef = 0;
    float start[3], end[3];
    if (dtStatusFailed(m->query->findNearestPoly(&from.x, ext, &m->filter, &startRef, start)) || !startRef) return false;
    if (dtStatusFailed(m->query->findNearestPoly(&to.x, ext, &m->filter, &endRef, end)) || !endRef) return false;
    dtPolyRef polys[kMaxPathPolys];
    int npolys = 0;
    const dtStatus st = m->query->findPath(startRef, endRef, start, end, &m->filter, polys, &npolys, kMaxPathPolys);
    if (dtStatusFailed(st) || npolys == 0) return false;
    // The last polygon differs from the goal's when the goal can't be reached, when the search
    // runs out of nodes, or when the chain is cut at kMaxPathPolys. These cases look alike to the
    // caller.
    const bool partial = polys[npolys - 1] != endRef;
    // The corner search needs an end on the last polygon reached, so the goal is moved to the
    // closest point there.
    if (partial) m->query->closestPointOnPoly(polys[npolys - 1], end, end, nullptr);
    float corners[kMaxCorners * 3];
    int ncorners = 0;
    if (dtStatusFailed(m->query->findStraightPath(start, end, polys, npolys, corners, nullptr, nullptr, &ncorners,
                                                  kMaxCorners)))
        return false;
    for (int i = 0; i < ncorners; ++i) path.corners.emplace_back(corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2]);
    path.status = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
    return true;
}

// Keeps the last answer, as SamplePosition does, failures included. It needs a mesh, and height
// means something just when the result is true.
bool NavMeshData::PolygonHeight(std::uint32_t polygon, const float* at, float& height) const {
    // The height query reads x and z alone.
    if (!heightKept_ || polygon != heightPolygon_ || std::memcmp(&at[0], &heightAt_[0], sizeof(float)) != 0 ||
        std::memcmp(&at[2], &heightAt_[2], sizeof(float)) != 0) {
        const Mesh* m = impl_->mesh.get();
        const dtMeshTile* tile = nullptr;
        const dtPoly* poly = nullptr;
        // An off-mesh link has a height along it but no inside.
        heightFound_ = dtStatusSucceed(m->nav->getTileAndPolyByRef(polygon, &tile, &poly)) &&
                       poly->getType() != DT_POLYTYPE_OFFMESH_CONNECTION &&
                       dtStatusSucceed(m->query->getPolyHeight(polygon, at, &height_));
        heightPolygon_ = polygon;
        dtVcopy(heightAt_, at);
        heightKept_ = true;
    }
    height = height_;
    return heightFound_;
}

// Tells whether moving the corridor to goal would leave it exactly as it is, so the move can be
// skipped. Comparisons are on bits, and doubt gives false, which costs a needless move but no
// wrong result.
bool NavMeshData::StaysPut(const dtPathCorridor& corridor, const Vec3& goal) const {
    const Mesh* m = impl_->mesh.get();
    const dtPolyRef first = corridor.getFirstPoly();
    if (!m || !first) return false;
    const float* at = corridor.getPos();
    if (std::memcmp(at, &goal.x, sizeof(float) * 3) != 0) return false;
    // The corridor's move walks the surface from its first polygon and stops
    // at once when the goal lies inside it (the inside test the height query
    // makes: it fails outside), keeps the path from the last place that
    // polygon appears, and sets the height to that polygon's at the goal.
    float h = 0;
    // The move would write h as the new height, so a position that differs from it even in the
    // last bit would change.
    if (!PolygonHeight(first, at, h) || std::memcmp(&h, &at[1], sizeof h) != 0) return false;
    const dtPolyRef* path = corridor.getPath();
    // If the first polygon came up again, the move would cut the path down to its last occurrence.
    for (int i = 1; i < corridor.getPathCount(); ++i)
        if (path[i] == first) return false;
    return true;
}

// ------------------------------------------------------------ obstacles

namespace {
// Success is tested first because a Detour status can carry detail bits along with it. Busy means
// the request queue is full and empties as UpdateObstacles runs; Full means that maxObstacles are
// in use, so one must be removed first.
NavMeshData::ObstacleResult ResultOf(dtStatus s) {
    if (dtStatusSucceed(s)) return NavMeshData::ObstacleResult::Ok;
    if (s & DT_BUFFER_TOO_SMALL) return NavMeshData::ObstacleResult::Busy;
    if (s & DT_OUT_OF_MEMORY) return NavMeshData::ObstacleResult::Full;
    return NavMeshData::ObstacleResult::Failed;
}
}  // namespace

// Queues the obstacle; the polygons change when UpdateObstacles runs. ref stays 0 unless the
// result is Ok, and Remove accepts 0, so callers can store it either way.
NavMeshData::ObstacleResult NavMeshData::AddCylinder(const Vec3& bottom, float radius, float height,
                                                     std::uint32_t& ref) {
    ref = 0;
    Mesh* m = impl_->mesh.get();
    if (!m || !Finite(bottom) || !std::isfinite(radius) || !std::isfinite(height) || radius <= 0 || height <= 0)
        return ObstacleResult::Failed;
    dtObstacleRef r = 0;
    const ObstacleResult res = ResultOf(m->cache->addObstacle(&bottom.x, radius, height, &r));
    if (res == ObstacleResult::Ok) {
        ref = r;
        pendingObstacles_ = true;
    }
    return res;
}

// Unlike the cylinder, which is given by the centre of its base, the box is given by its middle
// and half sizes. yaw is in radians.
NavMeshData::ObstacleResult NavMeshData::AddBox(const Vec3& center, const Vec3& halfExtents, float yaw,
                                                std::uint32_t& ref) {
    ref = 0;
    Mesh* m = impl_->mesh.get();
    if (!m || !Finite(center) || !Finite(halfExtents) || !std::isfinite(yaw) || halfExtents.x <= 0 ||
        halfExtents.y <= 0 || halfExtents.z <= 0)
        return ObstacleResult::Failed;
    dtObstacleRef r = 0;
    const ObstacleResult res = ResultOf(m->cache->addBoxObstacle(&center.x, &halfExtents.x, yaw, &r));
    if (res == ObstacleResult::Ok) {
        ref = r;
        pendingObstacles_ = true;
    }
    return res;
}

// No mesh or a reference of 0 counts as done, so clean-up code needn't check first. References
// belong to the mesh that issued them and must not be used after a swap.
NavMeshData::ObstacleResult NavMeshData::Remove(std::uint32_t ref) {
    Mesh* m = impl_->mesh.get();
    if (!m || !ref) return ObstacleResult::Ok;
    const ObstacleResult res = ResultOf(m->cache->removeObstacle(ref));
    if (res == ObstacleResult::Ok) pendingObstacles_ = true;
    return res;
}

// Spreads the carving over several calls, at most maxTiles tile rebuilds in each. Returns whether
// work was pending, not whether it is finished. An obstacle touching three tiles with maxTiles = 2
// takes two calls: two tiles, then the third. generation_ doesn't change here.
bool NavMeshData::UpdateObstacles(int maxTiles) {
    Mesh* m = impl_->mesh.get();
    if (!m || !pendingObstacles_) return false;
    // Tiles are rebuilt: a kept placement may stand on a polygon that is gone.
    ForgetSample();
    bool upToDate = false;
    // Each call applies the queued requests and rebuilds one touched tile.
    for (int i = 0; i < maxTiles && !upToDate; ++i)
        if (dtStatusFailed(m->cache->update(0, m->nav, &upToDate))) break;
    // After a failure or when the limit is reached the flag stays set, so the next call carries
    // on.
    if (upToDate) pendingObstacles_ = false;
    return true;
}

}  // namespace engine
