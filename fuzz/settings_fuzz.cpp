// The settings file: any bytes either read as settings or are refused; what reads writes back to the same
// settings.

#include <qz/ui/settings.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto settings = qz::ui::Settings::parse({reinterpret_cast<const char*>(data), size});
    if (!settings) return 0;
    auto again = qz::ui::Settings::parse(settings->to_json());
    if (!again || !(*again == *settings)) std::abort();
    return 0;
}
