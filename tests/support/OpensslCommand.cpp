/*
 * Passes data through the external command by way of files in a temporary folder, and converts
 * between raw bytes and hex text for comparing results. The input is written first, the process
 * runs to its end, and only a clean exit lets the output file be read.
 */
#include "support/OpensslCommand.h"

#include <stdexcept>

#include <glib.h>

#include "support/TestEnv.h"

namespace Veltrano {
namespace Test {

std::string RunOpenssl(const std::vector<std::string>& args, const std::string& input) {
    const std::string dir = MakeTempDir("openssl");
    const std::string in = dir + "/in";
    const std::string out = dir + "/out";
    WriteFile(in, input);

    std::vector<std::string> command{"openssl"};
    command.insert(command.end(), args.begin(), args.end());
    command.insert(command.end(), {"-in", in, "-out", out});
    // These pointers refer into the strings of `command`, so that vector must stay unchanged until
    // the spawn returns.
    std::vector<char*> argv;
    for (std::string& arg : command) {
        argv.push_back(&arg[0]);
    }
    argv.push_back(nullptr);

    gchar* errors = nullptr;
    gint status = 0;
    GError* error = nullptr;
    const gboolean ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                      nullptr, &errors, &status, &error);
    // A GError means the spawn itself failed; otherwise the text is what the process wrote to
    // stderr.
    std::string message = error ? error->message : (errors ? errors : "");
    g_clear_error(&error);
    g_free(errors);
    if (!ran || !g_spawn_check_wait_status(status, nullptr)) {
        throw std::runtime_error("openssl failed: " + message);
    }
    return ReadFile(out);
}

std::string ToHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // The unsigned type keeps the shift non-negative: 0xA7 gives indexes 10 and 7, hence "a7".
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::string FromHex(const std::string& hex) {
    std::string bytes;
    // Stops before an unpaired last digit, so "abc" yields the single byte 0xAB.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

}  // namespace Test
}  // namespace Veltrano
