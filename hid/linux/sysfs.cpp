#include "hid/linux/sysfs.h"

#include <charconv>
#include <filesystem>
#include <fstream>

namespace tessaran::orvohid {
namespace {

namespace fs = std::filesystem;

std::optional<std::uint32_t> parse_hex(std::string_view text)
{
    std::uint32_t v = 0;
    const auto* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v, 16);
    if (ec != std::errc() || p != end || text.empty())
        return std::nullopt;
    return v;
}

// "0003:0000046D:0000C52B"
std::optional<UeventIds> parse_hid_id(std::string_view value)
{
    const auto c1 = value.find(':');
    const auto c2 = c1 == std::string_view::npos ? c1 : value.find(':', c1 + 1);
    if (c2 == std::string_view::npos)
        return std::nullopt;
    const auto bus = parse_hex(value.substr(0, c1));
    const auto vendor = parse_hex(value.substr(c1 + 1, c2 - c1 - 1));
    const auto product = parse_hex(value.substr(c2 + 1));
    if (!bus || !vendor || !product || *bus > 0xFFFF || *vendor > 0xFFFF || *product > 0xFFFF)
        return std::nullopt;
    UeventIds ids;
    ids.bus = static_cast<std::uint16_t>(*bus);
    ids.vendor = static_cast<std::uint16_t>(*vendor);
    ids.product = static_cast<std::uint16_t>(*product);
    return ids;
}

// Length of the UTF-8 sequence led by `lead`, 0 for a byte that cannot lead one.
int sequence_length(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

std::optional<UeventIds> parse_uevent(std::string_view text)
{
    std::optional<UeventIds> ids;
    std::string serial;
    while (!text.empty()) {
        const auto eol = text.find('\n');
        const std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        if (line.starts_with("HID_ID="))
            ids = parse_hid_id(line.substr(7));
        else if (line.starts_with("HID_UNIQ="))
            serial = line.substr(9);
    }
    if (ids)
        ids->serial = std::move(serial);
    return ids;
}

std::wstring utf8_to_wide(std::string_view text)
{
    std::wstring out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int n = sequence_length(lead);
        char32_t c = n == 1 ? lead : n == 2 ? (lead & 0x1F) : n == 3 ? (lead & 0x0F) : (lead & 0x07);
        bool ok = n > 0 && i + static_cast<std::size_t>(n) <= text.size();
        for (int k = 1; ok && k < n; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            ok = (b & 0xC0) == 0x80;
            c = (c << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not characters.
        ok = ok && !(n == 3 && c < 0x800) && !(n == 4 && (c < 0x10000 || c > 0x10FFFF)) &&
             !(c >= 0xD800 && c <= 0xDFFF);
        out.push_back(ok ? static_cast<wchar_t>(c) : L'\uFFFD');
        i += ok ? static_cast<std::size_t>(n) : 1;
    }
    return out;
}

std::optional<std::uint16_t> parse_release(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    const auto v = parse_hex(text);
    if (!v || *v > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint16_t>(*v);
}

std::optional<std::string> read_file(const std::string& path, std::size_t max_bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string data(max_bytes, '\0');
    in.read(data.data(), static_cast<std::streamsize>(max_bytes));
    if (in.bad())
        return std::nullopt;
    data.resize(static_cast<std::size_t>(in.gcount()));
    return data;
}

std::optional<std::uint16_t> release_number(const std::string& device_dir,
                                            const std::string& sys_root)
{
    std::error_code ec;
    fs::path p = fs::canonical(device_dir, ec);
    if (ec)
        return std::nullopt;
    const fs::path root = fs::weakly_canonical(sys_root, ec);
    for (; !p.empty() && p != root && p != p.root_path(); p = p.parent_path()) {
        if (const auto text = read_file((p / "bcdDevice").string(), 16))
            return parse_release(*text);
    }
    return std::nullopt;
}

}  // namespace tessaran::orvohid
