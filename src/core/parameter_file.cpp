/*
 * Keeps the registered parameters in step with an XML file, by default parameters.xml in the
 * current folder, and with the window controls they are bound to. Loading reads each parameter
 * from the file, adds entries the file lacks and writes the document back; saving either builds a
 * whole new document or patches one entry. A recursive mutex guards every file step, since
 * loadParametersWithUpdate, loadParameters and saveParameter call other locking functions while
 * holding it. loadParametersWithUpdate is the start-up path: it loads, then converts or resets an
 * older file according to the version stored in it.
 */
#include "core/parameter_file.h"

#include <cstring>
#include <pugixml.hpp>
#include <sstream>
#include <system_error>

#include "core/file_utils.h"
#include "core/log.h"
#include "core/run_state.h"
#include "core/time_format.h"
#include "core/version.h"
#include "core/window_port.h"

namespace fs = std::filesystem;

namespace lks {

namespace {
fs::path& pathSlot() {
    static fs::path p = "parameters.xml";
    return p;
}

pugi::xml_node findParametersElement(const pugi::xml_document& doc) {
    // Accepts both the <root><parameters> layout and a bare top-level <parameters> element; a root
    // without a parameters child gives a null node.
    if (auto root = doc.child("root")) return root.child("parameters");
    return doc.child("parameters");
}

pugi::xml_node findParameter(pugi::xml_node parameters, const std::string& key) {
    for (auto node : parameters.children("parameter"))
        if (std::strcmp(node.attribute("name").value(), key.c_str()) == 0) return node;
    return {};
}

pugi::xml_node appendParameter(pugi::xml_node parameters, const std::string& key, const std::string& value) {
    auto node = parameters.append_child("parameter");
    if (!node || !node.append_attribute("name").set_value(key.c_str()) ||
        !node.append_attribute("value").set_value(value.c_str())) {
        // On failure a null node is returned, and the problem is logged unless the session is
        // stopping.
        logLineUnlessStopping("{}adding xml parameter {} with {} failed!", "===> ", key, value);
        return {};
    }
    return node;
}

bool saveDocument(const pugi::xml_document& doc, const fs::path& path) {
    std::ostringstream out;
    // The declaration is written by hand in front of the body, which pugixml saves without one.
    doc.save(out, "  ", pugi::format_default | pugi::format_no_declaration, pugi::encoding_utf8);
    return writeFileAtomically(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + out.str());
}

std::string comboText(const IntParameter& p) { return std::to_string(p.value()); }

void showOnControl(const Parameter& p) {
    auto* port = windowPort();
    // Nothing happens without a window or for control id 0.
    if (!port || p.control().id == 0) return;
    switch (p.kind()) {
        case ParameterKind::Bool: port->setCheck(p.control().id, static_cast<const BoolParameter&>(p).value()); break;
        case ParameterKind::Int: port->selectCombo(p.control().id, comboText(static_cast<const IntParameter&>(p))); break;
        case ParameterKind::Float: port->selectCombo(p.control().id, p.valueText()); break;
        case ParameterKind::String: port->setEditText(p.control().id, p.valueText()); break;
    }
}

template <class List, class F>
void forEach(const List& list, F&& f) {
    for (auto* p : list) f(*p);
}

void forEachRegistered(const std::function<void(Parameter&)>& f) {
    const auto& r = parameterRegistries();
    // This order is also the order of entries in a newly written file: booleans, then numbers,
    // then strings, each without controls before those with controls.
    forEach(r.boolsWithoutControl, f);
    forEach(r.boolsWithCheckBox, f);
    forEach(r.numbersWithoutControl, f);
    forEach(r.numbersWithComboBox, f);
    forEach(r.stringsWithoutControl, f);
    forEach(r.stringsWithEditBox, f);
}

void readInto(Parameter& p, pugi::xml_node parameters) {
    auto node = findParameter(parameters, p.name());
    switch (p.kind()) {
        case ParameterKind::Bool: {
            auto& b = static_cast<BoolParameter&>(p);
            if (!node) {
                // A missing entry takes the default and is appended to the document, which
                // loadParameters then writes back.
                b.set(b.defaultValue());
                appendParameter(parameters, p.name(), b.defaultText());
            } else {
                b.set(node.attribute("value").as_bool());
            }
            break;
        }
        case ParameterKind::Int: {
            auto& i = static_cast<IntParameter&>(p);
            if (!node) {
                i.set(i.defaultValue());
                appendParameter(parameters, p.name(), i.defaultText());
            } else {
                // An absent value attribute reads as 0 before clamping.
                i.setClamped(node.attribute("value").as_llong(0));
            }
            break;
        }
        case ParameterKind::Float: break;  // never stored in the file
        case ParameterKind::String: {
            auto& s = static_cast<StringParameter&>(p);
            // A missing string entry is written with the current value, and the parameter itself
            // stays unchanged.
            if (!node) appendParameter(parameters, p.name(), s.value());
            else s.set(node.attribute("value").value());
            break;
        }
    }
    // Every registered parameter is shown on its control, whether or not the file had it.
    showOnControl(p);
}

void removeFile(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) throw fs::filesystem_error("remove", path, ec);
}
}  // namespace

void setParametersPath(const fs::path& path) { pathSlot() = path; }
fs::path parametersPath() { return pathSlot(); }

std::recursive_mutex& parametersFileMutex() {
    static std::recursive_mutex m;
    return m;
}

bool loadParameters() {
    std::lock_guard lock(parametersFileMutex());
    const fs::path path = parametersPath();
    logLine(banner("parameters", 70, true));
    pugi::xml_document doc;
    const auto result = doc.load_file(path.c_str(), pugi::parse_default, pugi::encoding_auto);
    // A failed parse and a file without a parameters element are handled alike.
    pugi::xml_node parameters = result ? findParametersElement(doc) : pugi::xml_node{};
    if (!parameters) {
        logLine("{} not found, creating new with default values:", path.string());
        // True tells the caller that the file was created afresh from defaults.
        saveParameters(true);
        return true;
    }
    logLine("from '{}'", path.string());
    forEachRegistered([&](Parameter& p) { readInto(p, parameters); });
    // Written back even when nothing changed, so entries appended by readInto reach the disk.
    if (!saveDocument(doc, path)) logLine("saving: {} failed", path.string());
    logLine(std::string(kLogIndent) + banner("parameters", 70, false));
    return false;
}

void saveParameters(bool writeDefaults) {
    std::lock_guard lock(parametersFileMutex());
    const fs::path path = parametersPath();
    // Stamps the running version as the default, so a file written from defaults records it.
    if (writeDefaults) params::PROGRAM_VERSION.setDefault(programVersionText());
    pugi::xml_document doc;
    auto parameters = doc.append_child("root").append_child("parameters");
    forEachRegistered([&](Parameter& p) {
        // With writeDefaults every parameter is first reset to its default; otherwise current
        // values are written as they stand.
        if (writeDefaults) {
            switch (p.kind()) {
                case ParameterKind::Bool: static_cast<BoolParameter&>(p).set(static_cast<BoolParameter&>(p).defaultValue()); break;
                case ParameterKind::Int: static_cast<IntParameter&>(p).set(static_cast<IntParameter&>(p).defaultValue()); break;
                case ParameterKind::Float: break;
                case ParameterKind::String: static_cast<StringParameter&>(p).set(static_cast<StringParameter&>(p).defaultValue()); break;
            }
        }
        appendParameter(parameters, p.name(), writeDefaults ? p.defaultText() : p.valueText());
        showOnControl(p);
    });
    if (!saveDocument(doc, path)) logLine("saving: {} failed", path.string());
}

void saveParameter(const Parameter& p) {
    std::lock_guard lock(parametersFileMutex());
    const fs::path path = parametersPath();
    pugi::xml_document doc;
    doc.load_file(path.c_str(), pugi::parse_default, pugi::encoding_auto);
    auto root = doc.child("root");
    // No root element also covers a missing file, a failed parse and the bare <parameters> layout;
    // each of these is replaced by a full file of current values.
    if (!root) {
        logLine("\nPlacing a root level around a new parameters.xml to make it 100% xml compliance");
        std::error_code ec;
        fs::remove(path, ec);
        saveParameters(false);
        return;
    }
    auto parameters = root.child("parameters");
    if (!parameters) parameters = root.append_child("parameters");
    auto node = findParameter(parameters, p.name());
    if (node) {
        auto value = node.attribute("value");
        if (!value) value = node.append_attribute("value");
        // An existing entry keeps its place and gets its value attribute set or added.
        value.set_value(p.valueText().c_str());
    } else {
        appendParameter(parameters, p.name(), p.valueText());
    }
    if (!saveDocument(doc, path)) logLine("saving: {} failed", path.string());
}

void setAndSave(BoolParameter& p, bool value) {
    p.set(value);
    saveParameter(p);
    showOnControl(p);
}
void setAndSave(IntParameter& p, int32_t value) {
    // Int values are clamped, as they are when read from the file.
    p.setClamped(value);
    saveParameter(p);
    showOnControl(p);
}
void setAndSave(StringParameter& p, std::string value) {
    p.set(std::move(value));
    saveParameter(p);
    showOnControl(p);
}

ConversionResult convertParametersVersion() {
    auto& stored = params::PROGRAM_VERSION;
    const std::string current = programVersionText();
    const std::string storedText = stored.value();
    // An empty stored version equal to its default means no earlier version was recorded, so the
    // current one is stored and nothing is converted.
    if (storedText == stored.defaultValue() && storedText.empty()) {
        setAndSave(stored, current);
        return ConversionResult::NotTooOld;
    }
    const auto old = parseVersion(storedText);
    // The current version is stored before the comparison, so a later start sees the file as
    // current even if the cleanup below throws.
    if (storedText != current) setAndSave(stored, current);
    // A text that does not read as a version is treated as the oldest; the
    // reset that follows must not come without its reason.
    if (!old)
        logLine("PROGRAM_VERSION '{}' in parameters.xml is not a version: taken as too old to convert", storedText);
    const ProgramVersion oldVersion = old.value_or(ProgramVersion{0, 0, 0});
    // A stored version equal to or newer than the running one needs no conversion.
    if (oldVersion >= kProgramVersion) return ConversionResult::NotTooOld;
    logLine("This is a version update from {} -> {}", storedText, current);
    // Below 11.0.2 the caller discards the file and starts from defaults; versions from 11.0.2 up
    // to the current one get the cleanup below.
    if (oldVersion < ProgramVersion{11, 0, 2}) return ConversionResult::TooOld;

    // Forces a new livery scan and removes the earlier scan result.
    setAndSave(params::SCAN_LIVERIES, true);
    std::error_code ec;
    const fs::path scanned = fs::path("output") / "LiveriesScanned.xml";
    const bool scannedExists = fs::exists(scanned, ec);
    if (ec) throw fs::filesystem_error("exists", scanned, ec);
    if (scannedExists) removeFile(scanned);

    const fs::path here = fs::current_path();
    logLine("{}", here.string());
    std::error_code iterError;
    fs::directory_iterator it(here, iterError);
    if (iterError) throw fs::filesystem_error("directory_iterator::directory_iterator", here, iterError);
    // Every step checks its error code and throws, so the cleanup stops at the first failure.
    for (; it != fs::directory_iterator(); it.increment(iterError)) {
        if (iterError) throw fs::filesystem_error("directory_iterator::directory_iterator", here, iterError);
        std::error_code statusError;
        const bool regular = it->is_regular_file(statusError);
        if (statusError) throw fs::filesystem_error("directory_entry::status", it->path(), statusError);
        // Only regular .xml files with a four-character stem, such as "LSZH.xml", are removed;
        // others stay.
        if (regular && it->path().extension() == ".xml" && it->path().stem().string().size() == 4)
            removeFile(it->path());
    }
    const fs::path oldAirports = fs::path("input") / "airports_p3d.xml";
    if (fs::exists(oldAirports, ec)) removeFile(oldAirports);
    if (ec) throw fs::filesystem_error("exists", oldAirports, ec);
    if (fs::exists("new_version", ec)) {
        fs::remove_all("new_version", ec);
        if (ec) throw fs::filesystem_error("remove", fs::path("new_version"), ec);
    }
    return ConversionResult::NotTooOld;
}

void loadParametersWithUpdate() {
    std::lock_guard lock(parametersFileMutex());
    // A freshly created file triggers both the livery and airport scans and skips the version
    // check.
    if (loadParameters()) {
        setAndSave(params::SCAN_LIVERIES, true);
        setAndSave(params::SCAN_AIRPORTS, true);
        return;
    }
    if (convertParametersVersion() == ConversionResult::TooOld) {
        logLine("\nYour previous version was too old to convert the old text box parameters to the newdropbox values.");
        logLine("{} re-starts with default parameter values ...", kProgramName);
        // The old file is deleted before defaults are written, so nothing of it survives.
        removeFile(parametersPath());
        saveParameters(true);
    }
}

bool loadWindowPosition() {
    std::lock_guard lock(parametersFileMutex());
    const fs::path path = parametersPath();
    std::error_code ec;
    // A missing file, or one whose existence cannot be checked, leaves the positions as they are.
    if (!fs::exists(path, ec)) return false;
    pugi::xml_document doc;
    const auto result = doc.load_file(path.c_str(), pugi::parse_default, pugi::encoding_auto);
    if (!result) {
        logLine("{} failed to load ({}). Saved as 0.xml and removed.", path.string(), result.description());
        // The unreadable file is kept as a copy with 0 before its extension, for example
        // parameters0.xml, and then removed.
        gf_save1GenerationOf(path);
        fs::remove(path, ec);
        return false;
    }
    auto parameters = findParametersElement(doc);
    for (auto* p : {&params::MAIN_WINDOW_X, &params::MAIN_WINDOW_Y}) {
        auto node = findParameter(parameters, p->name());
        // Only X and Y are read here, clamped; no control is updated and nothing is written.
        if (node) p->setClamped(node.attribute("value").as_llong(0));
    }
    return true;
}

}  // namespace lks
