// Anchor of the tessaran_core static library; the modules it gathers are libraries of their own
// so that each can be built and tested alone.
namespace tessaran {
const char* core_version() { return "0.1"; }
}  // namespace tessaran
