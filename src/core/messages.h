#pragma once
// The message line (information, cleared after about 25 s) and the error line
// (stays until the next restart) at the bottom of the window.
#include <cstdint>
#include <fmt/format.h>
#include <string>
#include <string_view>

namespace lks {

// Dropped entirely (also not logged) while an error line stands.
void showMessage(std::string_view text, bool alsoLog);
void clearMessage();
// Clears the message line, sets the error line, logs "Error {}".
void showError(std::string_view text);
// Restart, reset and the parking adjustment clear the error line directly.
void clearErrorLine();
void clearMessageAndErrorLines();

// One traffic cycle: advance the age counter and clear a message 25 cycles old.
void ageMessages();
void resetMessageAge();

struct MessageLines {
    std::string message;
    std::string error;
    int32_t stamp = 0;
    int32_t age = 0;
};
MessageLines messageLines();

template <class... Args>
void showMessageF(bool alsoLog, fmt::format_string<Args...> format, Args&&... args) {
    showMessage(fmt::format(format, std::forward<Args>(args)...), alsoLog);
}

}  // namespace lks
