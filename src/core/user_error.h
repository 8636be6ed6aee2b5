#pragma once
#include <stdexcept>
#include <string>

namespace lks {

// An error meant for the user: shown on the error line as "{code}: {text}"
// (code 99 shows the text alone) and ends the session with SYSTEM ERROR.
class UserErrorException : public std::runtime_error {
public:
    UserErrorException(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
    int code() const noexcept { return code_; }
    std::string errorLineText() const;

private:
    int code_;
};

}  // namespace lks
