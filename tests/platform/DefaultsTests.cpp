// The typed view of the defaults store, run against the memory fake and the
// settings file alike, so both read every stored shape the same way.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>

#include "TestFolder.h"
#include "platform/FileDefaults.h"
#include "platform/MemoryDefaults.h"

namespace tessary::platform {
namespace {

using boost::json::object;
using boost::json::value;

// Chooses which store the parameterised suite builds; the instantiation at the end runs every
// TEST_P once for each value.
enum class Backing { memory, file };

// What each typed getter gives for one key.
struct Reading {
    std::optional<bool> boolean = std::nullopt;
    std::optional<std::string> string = std::nullopt;
    std::optional<double> number = std::nullopt;
    std::optional<object> dictionary = std::nullopt;
    std::optional<Bytes> data = std::nullopt;
    // The defaulted equality compares all five optionals, so one EXPECT_EQ checks two things: the
    // matching getter returns the value, and every other getter returns nullopt.
    bool operator==(const Reading&) const = default;
};

// Calls all five typed getters on one key. The braces fill Reading's fields in declaration order,
// so the order of the calls here must match the order of the fields.
Reading readAll(const Defaults& defaults, std::string_view key) {
    return {defaults.boolean(key), defaults.string(key), defaults.number(key),
            defaults.dictionary(key), defaults.data(key)};
}

// Builds the failure message from only the getters that returned something. Each part starts with
// a space so it can follow "read" directly, and a reading with nothing present prints " nothing".
std::string describe(const Reading& reading) {
    std::string text;
    if (reading.boolean) {
        // std::to_string of a bool prints 1 or 0.
        text += " boolean=" + std::to_string(*reading.boolean);
    }
    if (reading.string) {
        text += " string=" + *reading.string;
    }
    if (reading.number) {
        text += " number=" + std::to_string(*reading.number);
    }
    if (reading.dictionary) {
        text += " dictionary=" + boost::json::serialize(*reading.dictionary);
    }
    if (reading.data) {
        // Data is summarised by its size rather than printed, because its bytes need not be text.
        text += " data of " + std::to_string(reading.data->size()) + " bytes";
    }
    return text.empty() ? " nothing" : text;
}

// Returns 256 bytes, 0 through 255 in order, so a round trip covers every byte value, zero
// included.
Bytes everyByte() {
    Bytes bytes;
    for (int b = 0; b < 256; ++b) {
        bytes.push_back(static_cast<std::uint8_t>(b));
    }
    return bytes;
}

object parsedObject(std::string_view text) {
    // as_object throws if the parsed text is not a JSON object; every caller here passes an object
    // literal.
    return boost::json::parse(text).as_object();
}

class DefaultsTest : public ::testing::TestWithParam<Backing> {
  protected:
    std::string filePath() const { return folder_ / "defaults.json"; }

    // Builds a fresh store for the current parameter. The file backing points at defaults.json in
    // this fixture's temporary folder, which need not exist yet.
    std::unique_ptr<Defaults> open() {
        if (GetParam() == Backing::memory) {
            return std::make_unique<MemoryDefaults>();
        }
        return std::make_unique<FileDefaults>(filePath());
    }

    // Another view of the same stored values: a second instance of the app
    // for the file, the same object for memory.
    Defaults& reopened(Defaults& first) {
        if (GetParam() == Backing::memory) {
            return first;
        }
        // Assigning second_ destroys any earlier second view, so a reference from an earlier call
        // must not be kept across the next call. The new instance parses the file afresh.
        second_ = std::make_unique<FileDefaults>(filePath());
        return *second_;
    }

    // Leaves a raw JSON form under key, as another program might have.
    void putRaw(Defaults& defaults, std::string_view key, const value& raw) {
        if (GetParam() == Backing::memory) {
            // The memory fake takes the raw value directly; the cast relies on open() having built
            // a MemoryDefaults for this parameter.
            static_cast<MemoryDefaults&>(defaults).storeRaw(key, raw);
            return;
        }
        // The file backing gets a whole new document holding only this key, so raw keys planted by
        // earlier cases disappear.
        object document;
        document[key] = raw;
        const std::string temporary = folder_ / "raw.tmp";
        testing::writeText(temporary, boost::json::serialize(document));
        // Writing under a temporary name and renaming it over the settings file swaps in the whole
        // file at once, so the store never parses a half-written document.
        ASSERT_EQ(std::rename(temporary.c_str(), filePath().c_str()), 0);
    }

  private:
    // Owns the temporary directory for the fixture's lifetime, so open and reopened in one test
    // share the same path.
    testing::TestFolder folder_;
    // Keeps the file-backed second view alive while the reference returned by reopened is in use.
    std::unique_ptr<Defaults> second_;
};

// For each case, writes through one setter, then checks all five getters on the writing instance
// and on a reopened view; every field a case leaves unset must read as absent.
TEST_P(DefaultsTest, EachTypedValueReadsBackOnlyThroughItsOwnGetter) {
    struct Case {
        std::string name;
        std::function<Status(Defaults&, std::string_view)> set;
        Reading expected;
    };
    const std::vector<Case> cases{
        {"true", [](Defaults& d, auto k) { return d.setBoolean(k, true); }, {.boolean = true}},
        {"false", [](Defaults& d, auto k) { return d.setBoolean(k, false); }, {.boolean = false}},
        {"text",
         [](Defaults& d, auto k) { return d.setString(k, "/home/me/project \"é\""); },
         {.string = "/home/me/project \"é\""}},
        {"empty text", [](Defaults& d, auto k) { return d.setString(k, ""); }, {.string = ""}},
        {"fraction", [](Defaults& d, auto k) { return d.setNumber(k, 0.35); }, {.number = 0.35}},
        {"whole number", [](Defaults& d, auto k) { return d.setNumber(k, 42); }, {.number = 42}},
        {"negative", [](Defaults& d, auto k) { return d.setNumber(k, -2.5); }, {.number = -2.5}},
        {"huge", [](Defaults& d, auto k) { return d.setNumber(k, 1e300); }, {.number = 1e300}},
        {"beyond 2^53",
         [](Defaults& d, auto k) { return d.setNumber(k, 18014398509481984.0); },
         {.number = 18014398509481984.0}},
        {"dictionary",
         [](Defaults& d, auto k) {
             return d.setDictionary(k, parsedObject(R"({"binary":0.3,"human":0.5})"));
         },
         {.dictionary = parsedObject(R"({"binary":0.3,"human":0.5})")}},
        {"empty dictionary",
         [](Defaults& d, auto k) { return d.setDictionary(k, {}); },
         {.dictionary = object{}}},
        {"dictionary shaped like data",
         [](Defaults& d, auto k) {
             // A user dictionary whose only key looks like the data wrapper must still come back
             // as a dictionary, not as data, so the store has to tell its own wrapped forms apart
             // from user dictionaries.
             return d.setDictionary(k, parsedObject(R"({"$data":"AAE="})"));
         },
         {.dictionary = parsedObject(R"({"$data":"AAE="})")}},
        {"dictionary shaped like its own wrapper",
         [](Defaults& d, auto k) {
             // Likewise, a dictionary that looks like the dictionary wrapper must come back whole,
             // not unwrapped to {"a":1}.
             return d.setDictionary(k, parsedObject(R"({"$dictionary":{"a":1}})"));
         },
         {.dictionary = parsedObject(R"({"$dictionary":{"a":1}})")}},
        {"data",
         [](Defaults& d, auto k) {
             return d.setData(k, Bytes{0, 1, 2, 255});
         },
         {.data = Bytes{0, 1, 2, 255}}},
        {"empty data",
         [](Defaults& d, auto k) { return d.setData(k, Bytes{}); },
         {.data = Bytes{}}},
        {"every byte value",
         [](Defaults& d, auto k) { return d.setData(k, everyByte()); },
         {.data = everyByte()}},
    };
    auto defaults = open();
    for (const auto& c : cases) {
        // Each case writes to its own key, so all the values share one store at the same time.
        const std::string key = "Tessary.test." + c.name;
        ASSERT_TRUE(c.set(*defaults, key)) << c.name;
        const Reading read = readAll(*defaults, key);
        EXPECT_EQ(read, c.expected) << c.name << ": read" << describe(read);
        // For memory this reads the same object again; for the file it is a new instance parsing
        // what was written.
        const Reading again = readAll(reopened(*defaults), key);
        EXPECT_EQ(again, c.expected) << c.name << ": reopened read" << describe(again);
    }
}

// Plants raw JSON as another program might leave it. Each getter returns only what the shape
// supports: a JSON string is only a string, 1 is only a number, and a wrapper that is malformed,
// has a wrong type or has extra members reads as nothing or as a plain dictionary.
TEST_P(DefaultsTest, StoredValuesOfAnUnexpectedShapeReadAsAbsent) {
    struct Case {
        std::string raw;
        Reading expected;
    };
    const std::vector<Case> cases{
        {R"("true")", {.string = "true"}},
        {"1", {.number = 1}},
        {"true", {.boolean = true}},
        {"null", {}},
        {"[1,2]", {}},
        {R"({"$data":"not base64!"})", {}},
        {R"({"$data":"AAE"})", {}},
        {R"({"$data":"A=AE"})", {}},
        {R"({"$data":5})", {}},
        {R"({"$dictionary":3})", {}},
        {R"({"$data":"AAE=","extra":1})",
         {.dictionary = parsedObject(R"({"$data":"AAE=","extra":1})")}},
        {R"({"$dictionary":{"x":"y"}})", {.dictionary = parsedObject(R"({"x":"y"})")}},
        {R"({"$data":"AAE="})", {.data = Bytes{0, 1}}},
    };
    auto defaults = open();
    for (const auto& c : cases) {
        // Every case reuses one key; for the file backing, each call also replaces the whole file.
        putRaw(*defaults, "Tessary.raw", boost::json::parse(c.raw));
        const Reading read = readAll(*defaults, "Tessary.raw");
        EXPECT_EQ(read, c.expected) << c.raw << " read as" << describe(read);
    }
}

TEST_P(DefaultsTest, NumbersWithoutAJSONFormAreRefusedAndLeaveTheOldValue) {
    auto defaults = open();
    ASSERT_TRUE(defaults->setNumber("Tessary.size", 0.5));
    for (const double bad :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(defaults->setNumber("Tessary.size", bad)) << bad;
    }
    EXPECT_EQ(reopened(*defaults).number("Tessary.size"), 0.5);
}

TEST_P(DefaultsTest, RemovingAKeyLeavesTheOthers) {
    auto defaults = open();
    ASSERT_TRUE(defaults->setString("Tessary.a", "a"));
    ASSERT_TRUE(defaults->setString("Tessary.b", "b"));
    ASSERT_TRUE(defaults->remove("Tessary.a"));
    // Removing a key that was never set still reports success.
    ASSERT_TRUE(defaults->remove("Tessary.missing"));
    Defaults& view = reopened(*defaults);
    EXPECT_EQ(view.string("Tessary.a"), std::nullopt);
    EXPECT_EQ(view.string("Tessary.b"), "b");
}

// Runs every TEST_P twice; the lambda names the runs Memory and File in the test names.
INSTANTIATE_TEST_SUITE_P(Backings, DefaultsTest, ::testing::Values(Backing::memory, Backing::file),
                         [](const auto& info) {
                             return std::string(info.param == Backing::memory ? "Memory" : "File");
                         });

}  // namespace
}  // namespace tessary::platform
