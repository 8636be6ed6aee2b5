#pragma once
// parameters.xml in the per-user folder: loading, saving, one-parameter saves
// and the conversion that runs when a new program version meets an old file.
#include <filesystem>
#include <functional>
#include <mutex>

#include "core/parameters.h"

namespace lks {

// Where parameters.xml lives; set at start from the per-user folder (tests set their own).
void setParametersPath(const std::filesystem::path& path);
std::filesystem::path parametersPath();

// Every load-change-save of the file goes under this one lock.
std::recursive_mutex& parametersFileMutex();

// True when it had to create a new file.
bool loadParameters();
void saveParameters(bool writeDefaults);
void saveParameter(const Parameter& p);
// Set and save in one step.
void setAndSave(BoolParameter& p, bool value);
void setAndSave(IntParameter& p, int32_t value);
void setAndSave(StringParameter& p, std::string value);
// The start-up entry: load, then the version conversion.
void loadParametersWithUpdate();

// The window creation reads only the two position values before anything else.
// True when the file was read (the caller then keeps the window on a monitor).
bool loadWindowPosition();

// Result of the version conversion.
enum class ConversionResult { NotTooOld, TooOld };
ConversionResult convertParametersVersion();

}  // namespace lks
