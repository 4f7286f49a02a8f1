#include "hid/core/descriptor.h"

#include <algorithm>
#include <array>

namespace tessaran::orvohid {
namespace {

// Item tags of the HID 1.11 short item format (prefix byte: tag << 4 | type << 2 | size code).
enum : std::uint8_t {
    main_input = 0x8, main_output = 0x9,
    global_report_size = 0x7, global_report_id = 0x8, global_report_count = 0x9,
    global_push = 0xA, global_pop = 0xB,
};
enum : std::uint8_t { type_main = 0, type_global = 1 };
constexpr std::uint8_t long_item_prefix = 0xFE;
constexpr std::uint64_t bits_ceiling = 1ull << 40;  // far above any 16-bit length

struct GlobalState {
    std::uint32_t report_size = 0;
    std::uint32_t report_count = 0;
    std::uint8_t report_id = 0;
};

struct Tally {
    std::array<std::uint64_t, 256> input_bits{};
    std::array<std::uint64_t, 256> output_bits{};
    std::array<GlobalState, 16> stack{};
    std::size_t depth = 0;
    GlobalState global;
};

std::uint32_t item_value(const std::uint8_t* data, std::size_t bytes)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        v |= static_cast<std::uint32_t>(data[i]) << (8 * i);
    return v;
}

void add_bits(std::uint64_t& bits, const GlobalState& g)
{
    const std::uint64_t more = static_cast<std::uint64_t>(g.report_size) * g.report_count;
    bits = std::min(bits + std::min(more, bits_ceiling), bits_ceiling);
}

void apply_global(Tally& t, std::uint8_t tag, std::uint32_t value)
{
    switch (tag) {
    case global_report_size: t.global.report_size = value; break;
    case global_report_count: t.global.report_count = value; break;
    case global_report_id: t.global.report_id = static_cast<std::uint8_t>(value); break;
    case global_push:
        if (t.depth < t.stack.size())
            t.stack[t.depth++] = t.global;
        break;
    case global_pop:
        if (t.depth > 0)
            t.global = t.stack[--t.depth];
        break;
    default: break;
    }
}

std::uint16_t longest_report(const std::array<std::uint64_t, 256>& bits)
{
    const std::uint64_t most = *std::max_element(bits.begin(), bits.end());
    if (most == 0)
        return 0;
    return static_cast<std::uint16_t>(std::min<std::uint64_t>((most + 7) / 8 + 1, 0xFFFF));
}

}  // namespace

ReportLengths report_lengths(const std::uint8_t* descriptor, std::size_t size)
{
    Tally t;
    std::size_t pos = 0;
    while (pos < size) {
        const std::uint8_t prefix = descriptor[pos];
        if (prefix == long_item_prefix) {  // long items carry no report layout: skip them
            if (pos + 1 >= size)
                break;
            pos += 3 + std::size_t{descriptor[pos + 1]};
            continue;
        }
        static constexpr std::size_t data_bytes[4] = {0, 1, 2, 4};
        const std::size_t n = data_bytes[prefix & 3];
        if (pos + 1 + n > size)
            break;
        const std::uint32_t value = item_value(descriptor + pos + 1, n);
        const std::uint8_t type = (prefix >> 2) & 3;
        const std::uint8_t tag = prefix >> 4;
        if (type == type_global)
            apply_global(t, tag, value);
        else if (type == type_main && tag == main_input)
            add_bits(t.input_bits[t.global.report_id], t.global);
        else if (type == type_main && tag == main_output)
            add_bits(t.output_bits[t.global.report_id], t.global);
        pos += 1 + n;
    }
    return {longest_report(t.input_bits), longest_report(t.output_bits)};
}

}  // namespace tessaran::orvohid
