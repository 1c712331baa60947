// The build makes what each platform needs: a static 32-bit x86 PE for Windows, an ELF for the very host
// it was built on for Linux; and the C++ runtime the code relies on (threads, clocks, std::filesystem,
// text-mode line ends) works where the tests run, which for Windows is under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <elf.h>
#include <sys/utsname.h>
#endif

namespace {

#ifdef _WIN32

const unsigned char *own_image()
{
    return reinterpret_cast<const unsigned char *>(GetModuleHandleA(nullptr));
}

const IMAGE_NT_HEADERS32 *own_nt_headers()
{
    const unsigned char *base = own_image();
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return nullptr;
    return reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
}

TEST(Target, WindowsBuildIs32BitX86)
{
    EXPECT_STREQ(HOLLOX_OS_NAME, "win32");
    EXPECT_EQ(sizeof(void *), 4u);

    const IMAGE_NT_HEADERS32 *nt = own_nt_headers();
    ASSERT_NE(nt, nullptr);
    ASSERT_EQ(nt->Signature, static_cast<DWORD>(IMAGE_NT_SIGNATURE));
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
    EXPECT_EQ(nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
}

// Linked statically, the program imports only system DLLs: no libstdc++, libgcc or winpthread DLL
// has to travel with it.
TEST(Target, WindowsBuildNeedsNoMinGWRuntimeDll)
{
    const unsigned char *base = own_image();
    const IMAGE_NT_HEADERS32 *nt = own_nt_headers();
    ASSERT_NE(nt, nullptr);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    ASSERT_NE(dir.VirtualAddress, 0u);

    std::vector<std::string> dlls;
    for (auto imp = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress);
         imp->Name != 0; ++imp) {
        std::string name = reinterpret_cast<const char *>(base + imp->Name);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        dlls.push_back(name);
    }
    // The walk itself must have worked, or the checks below would pass on nothing.
    EXPECT_NE(std::find(dlls.begin(), dlls.end(), "kernel32.dll"), dlls.end());
    for (const std::string &dll : dlls) {
        SCOPED_TRACE(dll);
        EXPECT_NE(dll.rfind("lib", 0), 0u) << "imports a MinGW runtime DLL";
    }
}

#else

struct HostArch {
    const char *machines[4];   // what uname(2) may call this architecture
    unsigned elf_machine;
};

constexpr HostArch kBuiltFor =
#if defined(__x86_64__)
    {{"x86_64"}, EM_X86_64};
#elif defined(__aarch64__)
    {{"aarch64", "arm64"}, EM_AARCH64};
#elif defined(__i386__)
    {{"i386", "i486", "i586", "i686"}, EM_386};
#else
#error "add this architecture to test_target.cpp"
#endif

TEST(Target, NativeBuildMatchesHost)
{
    EXPECT_STREQ(HOLLOX_OS_NAME, "posix");

    utsname u{};
    ASSERT_EQ(uname(&u), 0);
    bool known = false;
    for (const char *m : kBuiltFor.machines)
        if (m && std::strcmp(m, u.machine) == 0)
            known = true;
    EXPECT_TRUE(known) << "built for another architecture than this host (" << u.machine << ")";

    std::ifstream self("/proc/self/exe", std::ios::binary);
    ASSERT_TRUE(self.good());
    unsigned char ident[EI_NIDENT] = {};
    self.read(reinterpret_cast<char *>(ident), sizeof ident);
    ASSERT_EQ(std::memcmp(ident, ELFMAG, SELFMAG), 0);
    EXPECT_EQ(ident[EI_CLASS], sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32);
    std::uint16_t machine = 0;
    self.read(reinterpret_cast<char *>(&machine), 2);   // e_type
    self.read(reinterpret_cast<char *>(&machine), 2);   // e_machine, host byte order
    EXPECT_EQ(machine, kBuiltFor.elf_machine);
}

#endif

// Threads start, meet at a condition variable, keep their own thread_local state and join.
TEST(Runtime, ThreadsRunMeetAndJoin)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;

    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
    bool go = false;
    long long total = 0;
    std::set<std::thread::id> ids;
    std::atomic<int> own_state_ok{0};
    thread_local int mine = 0;

    std::vector<std::thread> pool;
    for (int t = 1; t <= kThreads; ++t) {
        pool.emplace_back([&, t] {
            std::unique_lock<std::mutex> lock(m);
            ids.insert(std::this_thread::get_id());
            ++arrived;
            cv.notify_all();
            cv.wait(lock, [&] { return go; });
            lock.unlock();
            for (int r = 0; r < kRounds; ++r) {
                mine += t;
                std::lock_guard<std::mutex> g(m);
                total += t;
            }
            if (mine == t * kRounds)
                ++own_state_ok;
        });
    }
    {
        std::unique_lock<std::mutex> lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return arrived == kThreads; }));
        go = true;
    }
    cv.notify_all();
    for (std::thread &th : pool)
        th.join();

    long long want = 0;
    for (int t = 1; t <= kThreads; ++t)
        want += static_cast<long long>(t) * kRounds;
    EXPECT_EQ(total, want);
    EXPECT_EQ(own_state_ok.load(), kThreads);
    EXPECT_EQ(ids.size(), static_cast<size_t>(kThreads));
    EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(mine, 0);
}

TEST(Runtime, SteadyClockAdvancesAcrossSleep)
{
    const auto nap = std::chrono::milliseconds(50);
    const auto before = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(nap);
    const auto after = std::chrono::steady_clock::now();
    EXPECT_GE(after - before, nap);
}

// std::filesystem does plain directory work on both platforms; text mode writes the platform's line end
// and binary mode writes bytes as they are.
TEST(Runtime, FilesystemAndLineEnds)
{
    namespace fs = std::filesystem;
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("hollox-target-" + std::to_string(rd()));
    ASSERT_TRUE(fs::create_directories(dir / "sub"));

    const std::string bytes("A\r\nB\n\0C\x1a", 8);
    const fs::path bin = dir / "sub" / "bytes.dat";
    {
        std::ofstream out(bin, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_EQ(fs::file_size(bin), bytes.size());
    const fs::path moved = dir / "moved.dat";
    fs::rename(bin, moved);
    EXPECT_FALSE(fs::exists(bin));
    {
        std::ifstream in(moved, std::ios::binary);
        std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(back, bytes);
    }

    const fs::path text = dir / "text.txt";
    {
        std::ofstream out(text);
        out << "one\ntwo\n";
    }
    std::ifstream in(text, std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
#ifdef _WIN32
    EXPECT_EQ(raw, "one\r\ntwo\r\n");
#else
    EXPECT_EQ(raw, "one\ntwo\n");
#endif

    std::error_code ec;
    EXPECT_GT(fs::remove_all(dir, ec), 0u);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_FALSE(fs::exists(dir));
}

}  // namespace
