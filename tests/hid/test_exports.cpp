// The built shared library as a host program sees it: loaded with dlopen, exactly the twelve
// C names exported, the soname carrying the version, and the calls usable through it.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "hid/orvohid.h"

namespace {

const std::set<std::string> twelve = {
    "HID_Init", "HID_Close", "HID_GetNumOfDevices", "HID_Open", "HID_GetSerialNumber",
    "HID_GetVersionNumber", "HID_WriteFile", "HID_ReadFile", "HID_FlushBuffer",
    "HID_RegisterForDeviceNotification", "HID_UnRegisterForDeviceNotification",
    "HID_IsDeviceAffected"};

// The dynamic symbols a library defines, and its soname, read from its ELF file.
struct DynamicTable {
    std::set<std::string> defined;
    std::string soname;
};

template <typename T>
const T* at(const std::vector<char>& file, std::size_t offset)
{
    return offset + sizeof(T) <= file.size() ? reinterpret_cast<const T*>(file.data() + offset)
                                             : nullptr;
}

DynamicTable read_dynamic_table(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file{std::istreambuf_iterator<char>(in), {}};
    DynamicTable t;
    const auto* eh = at<Elf64_Ehdr>(file, 0);
    if (eh == nullptr || std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 ||
        eh->e_ident[EI_CLASS] != ELFCLASS64)
        return t;
    auto section = [&](std::size_t i) { return at<Elf64_Shdr>(file, eh->e_shoff + i * sizeof(Elf64_Shdr)); };
    for (std::size_t i = 0; i < eh->e_shnum; ++i) {
        const auto* sh = section(i);
        const auto* strings = sh ? section(sh->sh_link) : nullptr;
        if (strings == nullptr)
            continue;
        const char* names = file.data() + strings->sh_offset;
        if (sh->sh_type == SHT_DYNSYM) {
            for (std::size_t k = 1; k < sh->sh_size / sizeof(Elf64_Sym); ++k) {
                const auto* sym = at<Elf64_Sym>(file, sh->sh_offset + k * sizeof(Elf64_Sym));
                const int bind = ELF64_ST_BIND(sym->st_info);
                if (sym->st_shndx != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK))
                    t.defined.insert(names + sym->st_name);
            }
        } else if (sh->sh_type == SHT_DYNAMIC) {
            for (std::size_t k = 0; k < sh->sh_size / sizeof(Elf64_Dyn); ++k) {
                const auto* dyn = at<Elf64_Dyn>(file, sh->sh_offset + k * sizeof(Elf64_Dyn));
                if (dyn->d_tag == DT_SONAME)
                    t.soname = names + dyn->d_un.d_val;
            }
        }
    }
    return t;
}

class Exports : public ::testing::Test {
protected:
    void SetUp() override
    {
        lib = dlopen(ORVOHID_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
    }
    void TearDown() override
    {
        if (lib != nullptr)
            dlclose(lib);
    }
    template <typename F>
    F* get(const char* name)
    {
        return reinterpret_cast<F*>(dlsym(lib, name));
    }
    void* lib = nullptr;
};

TEST_F(Exports, ExactlyTheTwelveCNamesUnderAVersionedSoname)
{
    for (const std::string& name : twelve)
        EXPECT_NE(dlsym(lib, name.c_str()), nullptr) << name;
    // An internal routine of the shared core stays hidden.
    EXPECT_EQ(dlsym(lib, "_ZN8tessaran7orvohid12read_messageER9HidDevicePhjPj"), nullptr);

    const DynamicTable table = read_dynamic_table(ORVOHID_LIBRARY);
    EXPECT_EQ(table.defined, twelve);
    EXPECT_EQ(table.soname, ORVOHID_SONAME);
    EXPECT_EQ(table.soname, "liborvohid.so.1.0.6");
}

TEST_F(Exports, CallsThroughTheLoadedLibraryWithoutADevice)
{
    auto* init = get<decltype(HID_Init)>("HID_Init");
    auto* open = get<decltype(HID_Open)>("HID_Open");
    auto* close = get<decltype(HID_Close)>("HID_Close");
    auto* write = get<decltype(HID_WriteFile)>("HID_WriteFile");
    auto* read = get<decltype(HID_ReadFile)>("HID_ReadFile");
    auto* affected = get<decltype(HID_IsDeviceAffected)>("HID_IsDeviceAffected");
    auto* enroll = get<decltype(HID_RegisterForDeviceNotification)>(
        "HID_RegisterForDeviceNotification");
    auto* leave = get<decltype(HID_UnRegisterForDeviceNotification)>(
        "HID_UnRegisterForDeviceNotification");
    ASSERT_TRUE(init && open && close && write && read && affected && enroll && leave);

    HidDevice d{};
    init(&d);
    EXPECT_EQ(d.read_timeout_ms, 1000u);
    EXPECT_EQ(d.write_timeout_ms, 500u);
    std::uint8_t data[16] = {};
    std::uint32_t n = 0;
    EXPECT_EQ(close(&d), ORVOHID_NOT_OPEN);
    EXPECT_EQ(open(&d, 0x1234, 0x5678, 128), ORVOHID_NO_DEVICE);
    EXPECT_EQ(write(&d, data, ORVOHID_MESSAGE_MAX + 1, &n), ORVOHID_TOO_LONG);
    EXPECT_EQ(write(&d, data, sizeof data, &n), ORVOHID_NOT_OPEN);
    EXPECT_EQ(read(&d, data, sizeof data, &n), ORVOHID_NOT_OPEN);
    EXPECT_EQ(affected(&d), 1);

    HidNotifyHandle h = reinterpret_cast<HidNotifyHandle>(&d);
    EXPECT_EQ(enroll(nullptr, nullptr, &h), ORVOHID_OK);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(leave(&h), ORVOHID_OS_REFUSED);
}

}  // namespace
