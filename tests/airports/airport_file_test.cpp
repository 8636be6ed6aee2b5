// Airport files: the reading checks, the round trip of the writer, the
// search between archive, download and learned files, and the learned traffic.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "airports/airport_archive.h"
#include "airports/airport_file.h"
#include "airports/park_airport.h"
#include "core/file_fetcher.h"
#include "liveries/code_table.h"
#include "support/test_support.h"

namespace lks {
namespace {

namespace fs = std::filesystem;
using test::CapturedLog;
using test::TempDir;
using test::writeFile;

// Builds the parameters block that every test file shares: publisher, airport_name LSZH and
// altitude 1416. Any extra parameter elements are spliced in just before the closing tag.
std::string header(const std::string& extra = "") {
    return "<parameters><parameter name=\"publisher\" value=\"test\"/>"
           "<parameter name=\"airport_name\" value=\"LSZH\"/>"
           "<parameter name=\"altitude\" value=\"1416\"/>" +
           extra + "</parameters>";
}
// Builds one parkpos element with a fixed heading of 180 and radius of 20.0. The inner text goes
// between the tags and holds the opt entries. The extra text is appended as raw attributes.
// std::to_string writes six decimals, so 47.45 becomes "47.450000".
std::string stand(int id, const std::string& name, double lat, double lon, const std::string& inner = "",
                  const std::string& extra = "") {
    return "<parkpos id=\"" + std::to_string(id) + "\" name=\"" + name + "\" latitude=\"" + std::to_string(lat) +
           "\" longitude=\"" + std::to_string(lon) + "\" heading=\"180\" radius=\"20.0\"" + extra + ">" + inner +
           "</parkpos>";
}
// Wraps the stand elements in a whole document: the XML declaration, root, the shared header and
// the parkpositions list.
std::string file(const std::string& stands, const std::string& extraHeader = "") {
    return "<?xml version=\"1.0\"?><root>" + header(extraHeader) + "<parkpositions>" + stands +
           "</parkpositions></root>";
}

// Each case is a malformed input. A case passes only if parseAirportFile throws AirportFileError
// and the error text starts with the expected message (rfind at position 0 is a prefix check), so
// any detail after that prefix may vary.
TEST(AirportFileReading, EveryBadInputGivesItsMessage) {
    const std::string good = stand(1, "A1", 47.45, 8.56);
    struct Case {
        std::string xml;
        std::string message;
    } cases[] = {
        {"<root><parameters>", "LSZH: could not load file: "},
        {file(good).substr(0, 120), "LSZH: could not load file: "},
        {"", "LSZH: could not load file: "},
        {file(good + stand(1, "A2", 47.451, 8.56)), "Stand '1' appears more than once."},
        {file(good + "<parkpos id=\"2\" longitude=\"8.5\" heading=\"0\" radius=\"20\"/>"),
         "Parking position #2 has no 'latitude' attribute."},
        {file("<parkpos id=\"3\" latitude=\"\" longitude=\"8.5\" heading=\"0\" radius=\"20\"/>"),
         "Stand #1 has empty 'latitude' attribute."},
        {file(stand(4, "Z9", 95.0, 8.5)), "stand Z9 has no valid lat/lon"},
        {"<root><parameters><parameter name=\"altitude\" value=\"1\"/></parameters></root>",
         "Parameter airport_name not found"},
    };
    for (const auto& c : cases) {
        try {
            parseAirportFile(c.xml, "LSZH");
            // When parsing returns normally the case is marked failed, but the loop goes on, so
            // one accepted input does not hide the others.
            ADD_FAILURE() << "accepted: " << c.xml;
        } catch (const AirportFileError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what() << " for " << c.xml;
        }
    }
}

// The three learned entries differ only in hh: empty, the unparseable "x", and the range "3:5".
// Only the third is kept. The other two are dropped with their own log lines instead of failing
// the whole file or the stand.
TEST(AirportFileReading, BadHalfHourSetsDropOnlyTheirEntry) {
    CapturedLog log;
    const std::string opts = "<opt airl=\"SWR\" type=\"A320\" cs=\"SWR1\" reg=\"HB-A\" day=\"2\" hh=\"\"/>"
                             "<opt airl=\"SWR\" type=\"A320\" cs=\"SWR2\" reg=\"HB-B\" day=\"2\" hh=\"x\"/>"
                             "<opt airl=\"SWR\" type=\"A320\" cs=\"SWR3\" reg=\"HB-C\" day=\"2\" hh=\"3:5\"/>";
    const AirportFile f = parseAirportFile(file(stand(1, "A1", 47.45, 8.56, opts)), "LSZH");
    ASSERT_EQ(f.stands.size(), 1u);
    ASSERT_EQ(f.stands[0].learned.size(), 1u);
    EXPECT_EQ(f.stands[0].learned[0].callsign, "SWR3");
    EXPECT_TRUE(log.contains("empty bit set"));
    // The problem line names the stand, the callsign and the raw hh text.
    EXPECT_TRUE(log.contains("bit set problem: A1 SWR2 x"));
}

// Builds a file in memory, writes it with airportFileXml and parses it back. It checks that a name
// with a space, six-decimal coordinates, the radius, the flags, the half-hour sets and the soft
// mark all survive the round trip.
TEST(AirportFileWriting, WhatIsWrittenReadsBackTheSame) {
    AirportFile f;
    f.header.airportName = "LSZH";
    f.header.altitude = 1416;
    f.header.publisher = "OSM";
    Stand a;
    a.id = 7;
    a.name = "E 32";
    a.lat = 47.456789;
    a.lon = 8.561234;
    a.heading = 271.5;
    // The radius is kept in nautical miles: 32.5 m / 1852 ≈ 0.01755 NM. The check below multiplies
    // back to metres with a 0.05 m tolerance.
    a.radius = 32.5 / 1852.0;
    a.cargo = a.radiusChanged = true;
    LearnedEntry e;
    e.airline = internAirline("SWR");
    e.type = internModel("A333");
    e.callsign = "SWR38";
    e.registration = "HB-JHA";
    e.day = 3;
    // set returns the set itself, so the calls chain; half-hours 10, 11 and 12 form one run.
    e.hours.set(10).set(11).set(12);
    a.learned.push_back(e);
    // The same entry object is reused for the second learned item, so its hours are cleared before
    // new bits are set. The copy already pushed keeps 10 to 12.
    e.hours.reset();
    e.hours.set(1).set(40);
    e.soft = true;
    a.learned.push_back(e);
    f.stands.push_back(a);
    // These settings are written into the file; PROGRAM_VERSION must come back as
    // header.programVersion.
    RecordedSettings settings{{"WEEK", "1"}, {"PROGRAM_VERSION", "11.11.3"}};
    const AirportFile back = parseAirportFile(airportFileXml(f, &settings), "LSZH");
    EXPECT_EQ(back.header.programVersion, "11.11.3");
    ASSERT_EQ(back.stands.size(), 1u);
    const Stand& b = back.stands[0];
    EXPECT_EQ(b.name, "E 32");
    EXPECT_NEAR(b.lat, a.lat, 1e-6);
    EXPECT_NEAR(b.radius * 1852.0, 32.5, 0.05);
    // cargoChanged was never set, so it must read back false, while the two flags that were set
    // read back true.
    EXPECT_TRUE(b.cargo && b.radiusChanged && !b.cargoChanged);
    ASSERT_EQ(b.learned.size(), 2u);
    EXPECT_EQ(b.learned[0].hours, a.learned[0].hours);
    EXPECT_EQ(b.learned[1].hours, a.learned[1].hours);
    EXPECT_TRUE(b.learned[1].soft);
    EXPECT_EQ(airlineCode(b.learned[0].airline), "SWR");
    // hoursText writes a contiguous run as first:last (10:12) and separate half-hours joined by
    // commas (1,40).
    EXPECT_EQ(hoursText(a.learned[0].hours), "10:12");
    EXPECT_EQ(hoursText(a.learned[1].hours), "1,40");
}

// A fetcher that writes part of a file and then fails, or the whole file.
class FakeFetcher : public FileFetcher {
public:
    // The text written to the target. On failure only its first half is written, like a transfer
    // that breaks off.
    std::string content;
    bool fail = true;
    int calls = 0;
    // Counts every call and returns true only when fail is false. The target file is written in
    // both cases, so the caller must discard it on failure.
    bool fetch(const std::string&, const fs::path& target) override {
        ++calls;
        writeFile(target, fail ? content.substr(0, content.size() / 2) : content);
        return !fail;
    }
};

class ParkAirportTest : public ::testing::Test {
protected:
    void SetUp() override {
        airport_.icao = IcaoCode("LSZH");
        airport_.latitude = 47.4582;
        airport_.longitude = 8.5555;
        airport_.elevation = 1416;
        park_.setFolders(AirportFolders(dir_.path()));
    }
    // Clears any fetcher a test installed. The download test installs a local FakeFetcher that
    // does not outlive that test.
    void TearDown() override { installFileFetcher(nullptr); }
    // Writes LSZH.xml under airports/<folder>. The folder name, such as stock or my_thirdparty,
    // decides which archive the file belongs to.
    void archive(const std::string& folder, const std::string& xml) {
        fs::create_directories(dir_ / ("airports/" + folder));
        writeFile(dir_ / ("airports/" + folder + "/LSZH.xml"), xml);
    }
    // Writes the learned file that belongs to the stock archive.
    void learned(const std::string& xml) {
        fs::create_directories(dir_ / "airports/learned/stock");
        writeFile(dir_ / "airports/learned/stock/LSZH.xml", xml);
    }
    TempDir dir_;
    AirportRecord airport_;
    ParkAirport park_;
};

// One learned flight: callsign SWR12 on day 1, half-hours 20 to 24.
const std::string kOpt = "<opt airl=\"SWR\" type=\"A320\" cs=\"SWR12\" reg=\"HB-IJK\" day=\"1\" hh=\"20:24\"/>";

// Learned stand 2 brings its flight and its radius_change flag onto archived stand 2. Learned
// stand 9 has no archived match, so it is only logged and not added, and two stands remain.
TEST_F(ParkAirportTest, LearnedEntriesAreLaidOverTheArchiveByStandId) {
    CapturedLog log;
    archive("stock", file(stand(1, "A1", 47.45, 8.56) + stand(2, "A2", 47.4505, 8.56)));
    learned(file(stand(2, "A2", 47.4505, 8.56, kOpt, " radius_change=\"1\"") + stand(9, "X9", 47.45, 8.57, kOpt),
                 "<parameter name=\"PROGRAM_VERSION\" value=\"11.11.0\"/>"));
    ASSERT_TRUE(park_.gf_readApf(airport_));
    ASSERT_EQ(park_.stands().size(), 2u);
    EXPECT_EQ(park_.stand(2)->learned.size(), 1u);
    EXPECT_TRUE(park_.stand(2)->radiusChanged);
    EXPECT_EQ(park_.adjustedStands(), 1);
    EXPECT_TRUE(log.contains("learned stand 9 in LSZH not found?"));
    EXPECT_TRUE(log.contains("Airport file read from"));
    // The elevation comes from the archive's altitude parameter, 1416 ft.
    EXPECT_DOUBLE_EQ(park_.elevationFt(), 1416.0);
}

// With handmade set to 1, the learned file replaces the archive completely, so only its stand H5
// is left.
TEST_F(ParkAirportTest, AHandmadeLearnedFileWinsOverTheArchive) {
    CapturedLog log;
    archive("stock", file(stand(1, "A1", 47.45, 8.56) + stand(2, "A2", 47.4505, 8.56)));
    learned(file(stand(5, "H5", 47.451, 8.56, kOpt), "<parameter name=\"handmade\" value=\"1\"/>"));
    ASSERT_TRUE(park_.gf_readApf(airport_));
    ASSERT_EQ(park_.stands().size(), 1u);
    EXPECT_EQ(park_.stands()[0].name, "H5");
    EXPECT_TRUE(log.contains("A handmade airport file overruled the archived file!"));
}

// A learned file written by version 11.9.7 keeps its stands but loses its flights. The first check
// below shows that versions are not compared as text, where "11.9.7" would sort after "11.10.0".
// The second shows that an equal version is not older.
TEST_F(ParkAirportTest, ALearnedFileOlderThan11_10LosesItsFlights) {
    CapturedLog log;
    archive("stock", file(stand(1, "A1", 47.45, 8.56)));
    learned(file(stand(1, "A1", 47.45, 8.56, kOpt), "<parameter name=\"PROGRAM_VERSION\" value=\"11.9.7\"/>"));
    ASSERT_TRUE(park_.gf_readApf(airport_));
    EXPECT_TRUE(park_.stand(1)->learned.empty());
    EXPECT_TRUE(log.contains("older LKSP version than 11.10.0"));
    EXPECT_TRUE(versionOlderThan("11.9.7", "11.10.0"));
    EXPECT_FALSE(versionOlderThan("11.10.0", "11.10.0"));
}

// A learned file that does not parse is renamed to LSZH.0.xml, and the airport still loads from
// the archive.
TEST_F(ParkAirportTest, AnUnreadableLearnedFileIsKeptAside) {
    CapturedLog log;
    archive("stock", file(stand(1, "A1", 47.45, 8.56)));
    learned("<root><parkpositions>");
    ASSERT_TRUE(park_.gf_readApf(airport_));
    EXPECT_TRUE(fs::exists(dir_ / "airports/learned/stock/LSZH.0.xml"));
    EXPECT_FALSE(fs::exists(dir_ / "airports/learned/stock/LSZH.xml"));
    EXPECT_TRUE(log.contains("found, but could not be loaded, saved as *.0.xml"));
}

// Each of these archive files makes loading fail: a repeated stand id, a cut-off text, and a stand
// at latitude 40.0, far from the record's 47.4582. In every case no stands are left, but the
// airport itself stays set.
TEST_F(ParkAirportTest, BadArchiveFilesLeaveTheAirportWithoutStands) {
    struct Case {
        std::string xml;
        std::string message;
    } cases[] = {
        {file(stand(1, "A1", 47.45, 8.56) + stand(1, "A1", 47.45, 8.56)), "Stand '1' appears more than once."},
        {file(stand(1, "A1", 47.45, 8.56)).substr(0, 150), "LSZH: could not load file"},
        {file(stand(1, "A1", 40.0, 8.56)), "LSZH: refused to load"},
    };
    for (const auto& c : cases) {
        // A fresh log for each case, so each message check sees only that case's output; every
        // case overwrites the same stock file.
        CapturedLog log;
        archive("stock", c.xml);
        EXPECT_FALSE(park_.gf_readApf(airport_));
        EXPECT_TRUE(park_.stands().empty());
        EXPECT_TRUE(park_.airportSet());
        EXPECT_TRUE(log.contains(c.message)) << c.message;
    }
}

// Both folders hold LSZH.xml. The add-on folder is searched first, so T1 is read and the origin
// reports ThirdParty.
TEST_F(ParkAirportTest, AddOnFoldersComeBeforeStock) {
    archive("stock", file(stand(1, "S1", 47.45, 8.56)));
    archive("my_thirdparty", file(stand(1, "T1", 47.45, 8.56)));
    ASSERT_TRUE(park_.gf_readApf(airport_));
    EXPECT_EQ(park_.stands()[0].name, "T1");
    EXPECT_EQ(park_.origin(), AirportOrigin::ThirdParty);
}

// Three steps on the same airport. Without a fetcher the download fails. With a fetcher that
// writes half the file and then fails, the partial file must not remain at the target. Once the
// fetcher succeeds, the file is kept and loads.
TEST_F(ParkAirportTest, AMissingArchiveFileIsDownloadedOrNothingIsLeft) {
    const fs::path target = dir_ / "airports/stock/LSZH.xml";
    {
        CapturedLog log;  // no fetcher installed
        EXPECT_FALSE(park_.gf_readApf(airport_));
        // The log names the relative download path, built from the archive folder and the ICAO
        // code.
        EXPECT_TRUE(log.contains("failed to download: 'downloads/P3D/archive/stock/LSZH.xml'"));
        EXPECT_FALSE(fs::exists(target));
    }
    FakeFetcher fetcher;
    fetcher.content = file(stand(1, "A1", 47.45, 8.56));
    installFileFetcher(&fetcher);
    {
        CapturedLog log;  // a transfer that breaks off half way
        EXPECT_FALSE(park_.gf_readApf(airport_));
        EXPECT_TRUE(log.contains("failed to download"));
        EXPECT_FALSE(fs::exists(target));
    }
    // The same fetcher now writes the whole content and reports success.
    fetcher.fail = false;
    EXPECT_TRUE(park_.gf_readApf(airport_));
    EXPECT_TRUE(fs::exists(target));
}

TEST_F(ParkAirportTest, StandUseBecomesLearnedTrafficThatStaticParkingFinds) {
    archive("stock", file(stand(1, "A1", 47.45, 8.56) + stand(2, "A2", 47.4505, 8.56)));
    ASSERT_TRUE(park_.gf_readApf(airport_));
    // The trailing underscores on the callsign and registration are stripped when the entry is
    // stored, as the checks below show.
    StandUse use{"SWR12_", "HB-IJK_", internAirline("SWR"), internModel("A320")};
    park_.lf_addRealStandOption(1, use, 0, 2, 20);  // arrived Tuesday 10:00
    // This second call for the same use extends the first entry instead of adding one, so a single
    // entry spans half-hours 20 to 23.
    park_.lf_addRealStandOption(1, use, 2, 2, 23);  // left 11:30
    ASSERT_EQ(park_.stand(1)->learned.size(), 1u);
    const LearnedEntry& e = park_.stand(1)->learned[0];
    EXPECT_EQ(e.callsign, "SWR12");
    EXPECT_EQ(e.registration, "HB-IJK");
    EXPECT_EQ(hoursText(e.hours), "20:23");
    EXPECT_EQ(park_.pendingUpdates(), 4);

    // A fixed seed, so the generator handed to lf_searchStands gives the same sequence on every
    // run.
    std::mt19937 rng(1);
    struct Case {
        int day, hh, offset;
        bool anyDay;
        size_t found;
    } cases[] = {
        {2, 21, 0, false, 1},  // stands there now and in the next half-hour
        {2, 23, 0, false, 0},  // gone in the next half-hour
        {2, 24, 2, false, 1},  // within two half-hours
        {3, 21, 0, false, 0},  // another day
        {3, 21, 0, true, 1},   // any day
    };
    // Each row is checked against the one learned entry: day 2, half-hours 20 to 23, on stand 1.
    for (const auto& c : cases)
        EXPECT_EQ(park_.lf_searchStands(c.day, c.hh, c.offset, EntryKind::Real, c.anyDay, {}, false, rng).size(),
                  c.found)
            << c.day << " " << c.hh << " " << c.offset;
    // Only real entries were recorded, so a search for Soft entries finds nothing.
    EXPECT_TRUE(park_.lf_searchStands(2, 21, 0, EntryKind::Soft, false, {}, false, rng).empty());
    // The callback returns true for stand 1, the only stand with traffic, and the result is empty.
    // Stands for which it returns true are left out.
    EXPECT_TRUE(park_.lf_searchStands(2, 21, 0, EntryKind::Real, false, [](const Stand& s) { return s.id == 1; }, false,
                                      rng)
                    .empty());
}

// Saves twice. The second save keeps the earlier file as LSZH0.xml before writing the new one. A
// new ParkAirport on the same folders then merges both learned entries.
TEST_F(ParkAirportTest, SaveLearnedKeepsGenerationsAndReadsBack) {
    archive("stock", file(stand(1, "A1", 47.45, 8.56)));
    ASSERT_TRUE(park_.gf_readApf(airport_));
    const RecordedSettings settings{{"PROGRAM_VERSION", "11.11.3"}};
    StandUse use{"SWR12", "HB-IJK", internAirline("SWR"), internModel("A320")};
    park_.lf_addRealStandOption(1, use, 0, 2, 20);
    CapturedLog log;
    ASSERT_TRUE(park_.saveLearned(settings));
    const fs::path path = dir_ / "airports/learned/stock/LSZH.xml";
    const std::string first = test::readFile(path);
    // A different day and half-hour gives a second entry instead of extending the first.
    park_.lf_addRealStandOption(1, use, 1, 3, 5);
    ASSERT_TRUE(park_.saveLearned(settings));
    EXPECT_EQ(test::readFile(dir_ / "airports/learned/stock/LSZH0.xml"), first);
    EXPECT_TRUE(log.contains("stock '" + path.string() + "' saved with 1 update"));

    // The next load merges what was learned.
    ParkAirport again(AirportFolders(dir_.path()));
    ASSERT_TRUE(again.gf_readApf(airport_));
    EXPECT_EQ(again.stand(1)->learned.size(), 2u);
}

// A plain file stands where the learned stock folder belongs, so saving fails. The update stays
// pending, and a later save succeeds once the file is removed.
TEST_F(ParkAirportTest, AFailedSaveIsLoggedAndTheTrafficIsKeptForTheNextTry) {
    archive("stock", file(stand(1, "A1", 47.45, 8.56)));
    ASSERT_TRUE(park_.gf_readApf(airport_));
    // Something that is not a folder stands where the learned folder belongs.
    fs::create_directories(dir_ / "airports/learned");
    writeFile(dir_ / "airports/learned/stock", "not a folder");
    park_.lf_addRealStandOption(1, StandUse{"SWR12", "HB-IJK", 0, 0}, 0, 2, 20);
    CapturedLog log;
    EXPECT_FALSE(park_.saveLearned({}));
    EXPECT_TRUE(log.contains("stock saving '"));
    EXPECT_EQ(park_.pendingUpdates(), 1);
    fs::remove(dir_ / "airports/learned/stock");
    EXPECT_TRUE(park_.saveLearned({}));
}

// The closest airport is corrected by the neighbour's stand files: a stand of
// the neighbour nearer to the user than any stand of the closest airport wins.
TEST(NearestStandLookup, TheNeighboursStandFileCorrectsTheClosestAirport) {
    TempDir dir;
    const double lat = 47.0, lon = 8.0;
    // AAAA's reference point 3 NM north, BBBB's 1 NM south: BBBB is closest, AAAA the neighbour.
    test::writeFile(dir / "airports.xml",
                    "<root><airports><ap c=\"AAAA\" la=\"47.05\" lo=\"8.0\" a=\"0\" s=\"1\"/>"
                    "<ap c=\"BBBB\" la=\"46.98333\" lo=\"8.0\" a=\"0\" s=\"1\"/></airports></root>");
    AirportDatabase db;
    ASSERT_TRUE(db.readPlain(dir / "airports.xml"));
    fs::create_directories(dir / "airports/stock");
    auto standFile = [](const std::string& icao, double standLat) {
        return "<root><parameters><parameter name=\"airport_name\" value=\"" + icao +
               "\"/><parameter name=\"altitude\" value=\"0\"/></parameters><parkpositions>" +
               stand(1, "S1", standLat, 8.0) + "</parkpositions></root>";
    };
    // One degree of latitude is taken as 111195 m. AAAA's stand is therefore 50 m north of the
    // user and BBBB's stand 300 m south.
    test::writeFile(dir / "airports/stock/AAAA.xml", standFile("AAAA", lat + 50.0 / 111195.0));
    test::writeFile(dir / "airports/stock/BBBB.xml", standFile("BBBB", lat - 300.0 / 111195.0));
    // With no stand finder set, the reference points decide: BBBB at 1 NM beats AAAA at 3 NM.
    EXPECT_EQ(db.findClosestAirport(lat, lon)->icao.view(), "BBBB");  // no stand data yet
    db.setNearestStandFinder(nearestStandLookup(AirportFolders(dir.path())));
    CapturedLog log;
    // With the finder set, AAAA's stand at 50 m is nearer than BBBB's stand at 300 m, so AAAA
    // replaces the closest airport.
    EXPECT_EQ(db.findClosestAirport(lat, lon)->icao.view(), "AAAA");
    EXPECT_TRUE(log.contains("but stand S1 at neighbouring airport AAAA is closer at 50 meters"));
    // Reads only BBBB's file and returns its nearest stand. distanceNm × 1852 gives about 300 m.
    // An ICAO code with no file gives no value.
    const auto nearest = gf_readDestApfForClosestStand(AirportFolders(dir.path()), "BBBB", lat, lon);
    ASSERT_TRUE(nearest.has_value());
    EXPECT_NEAR(nearest->distanceNm * 1852.0, 300.0, 1.0);
    EXPECT_FALSE(gf_readDestApfForClosestStand(AirportFolders(dir.path()), "CCCC", lat, lon).has_value());
}

}  // namespace
}  // namespace lks
