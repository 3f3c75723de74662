#pragma once
// A disk that refuses writes, for tests of the saved-settings store. Tests run
// as root here, where chmod cannot make a file read-only, so the refusal is
// made in SQLite's file layer: while `refuse` is set, a database file opens
// read-only and no journal can be made, which is what a read-only file in a
// read-only folder does to SQLite. Every connection opened while the disk is
// installed goes through it (it is the default file layer meanwhile). It also
// counts the database files opened on each thread, so a test can tell on
// which thread the store touches the disk.
#include <sqlite3.h>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace shamble_test {

class FaultyDisk {
public:
    FaultyDisk() {
        Real() = sqlite3_vfs_find(nullptr);
        static sqlite3_vfs vfs;
        vfs = *Real();
        vfs.zName = "shamble-faulty-disk";
        vfs.xOpen = &Open;
        sqlite3_vfs_register(&vfs, 1);
        vfs_ = &vfs;
    }
    ~FaultyDisk() {
        Refuse() = false;
        sqlite3_vfs_register(Real(), 1);
        // Connections still open keep using it; the struct is static.
        sqlite3_vfs_unregister(vfs_);
    }
    FaultyDisk(const FaultyDisk&) = delete;
    FaultyDisk& operator=(const FaultyDisk&) = delete;

    void Refuse(bool on) { Refuse() = on; }
    // Database files (not journals) opened on `thread` while installed.
    static int OpensOn(std::thread::id thread) {
        std::lock_guard lock(OpensMutex());
        return Opens()[thread];
    }

private:
    static sqlite3_vfs*& Real() {
        static sqlite3_vfs* real = nullptr;
        return real;
    }
    static std::atomic<bool>& Refuse() {
        static std::atomic<bool> refuse{false};
        return refuse;
    }
    static std::mutex& OpensMutex() {
        static std::mutex m;
        return m;
    }
    static std::map<std::thread::id, int>& Opens() {
        static std::map<std::thread::id, int> opens;
        return opens;
    }
    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
        if (flags & SQLITE_OPEN_MAIN_DB) {
            std::lock_guard lock(OpensMutex());
            ++Opens()[std::this_thread::get_id()];
        }
        if (Refuse()) {
            if (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL | SQLITE_OPEN_SUPER_JOURNAL)) {
                file->pMethods = nullptr;
                return SQLITE_CANTOPEN;
            }
            if (flags & SQLITE_OPEN_MAIN_DB) {
                flags &= ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
                flags |= SQLITE_OPEN_READONLY;
            }
        }
        return Real()->xOpen(Real(), name, file, flags, outFlags);
    }
    sqlite3_vfs* vfs_ = nullptr;
};

}  // namespace shamble_test
