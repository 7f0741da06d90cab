/*
 * Tests the cask index reader behind CaskService::parseCasks, which turns a JSON array of cask
 * entries into Cask records. It covers root shapes and error types, a byte-order mark, numbers too
 * large for any integer or double, the token, version and deprecation filter, field defaults, and
 * the installers, targets, uninstall paths and confidence taken from artifacts. It also covers
 * reading the index in parallel slices and ownership of the decoded strings. A reference reader
 * written over QJsonDocument restates the rules, and the sample index must read the same through
 * both readers. Ids are new on every parse, so comparisons copy or clear them first.
 */
#include "CaskTestData.h"
#include "TestSupport.h"

#include "model/CaskError.h"
#include "services/CaskIndexParser.h"
#include "services/CaskService.h"
#include "services/ParallelSlices.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

using namespace zendry;

namespace {

// Deprecated and disabled entries are left out unless asked for.
QList<Cask> parse(const char *json, bool includeDeprecated = false) {
    return CaskService::parseCasks(QByteArray(json), includeDeprecated);
}

// Includes deprecated entries. If the count is not one, the EXPECT records a failure, and value(0)
// then returns a default Cask so the caller's checks still run.
Cask one(const char *json) {
    const QList<Cask> casks = parse(json, true);
    EXPECT_EQ(casks.size(), 1) << json;
    return casks.value(0);
}

// --- A plain reading of the index rules over QJsonDocument, to hold the fast reader against ----

std::optional<QStringList> strings(const QJsonValue &v) {
    // All or nothing: a non-array, or any non-string element, gives nullopt. An empty array gives
    // an empty list, not nullopt.
    if (!v.isArray()) return std::nullopt;
    QStringList out;
    for (const QJsonValue &x : v.toArray()) {
        if (!x.isString()) return std::nullopt;
        out << x.toString();
    }
    return out;
}

// The same all-or-nothing rule for arrays of objects: one non-object element voids the whole list.
std::optional<QList<QJsonObject>> objects(const QJsonValue &v) {
    if (!v.isArray()) return std::nullopt;
    QList<QJsonObject> out;
    for (const QJsonValue &x : v.toArray()) {
        if (!x.isObject()) return std::nullopt;
        out << x.toObject();
    }
    return out;
}

// An entry counts only if token and version are both strings. toBool(false) makes only a JSON true
// mark an entry deprecated or disabled, so "yes" leaves it in.
std::optional<Cask> referenceCask(const QJsonObject &o, bool includeDeprecated) {
    if (!o.value(QStringLiteral("token")).isString() || !o.value(QStringLiteral("version")).isString()) return std::nullopt;
    const bool deprecated = o.value(QStringLiteral("deprecated")).toBool(false);
    const bool disabled = o.value(QStringLiteral("disabled")).toBool(false);
    if (!includeDeprecated && (deprecated || disabled)) return std::nullopt;
    Cask c;
    c.name = o.value(QStringLiteral("token")).toString();
    c.version = c.rawVersion = o.value(QStringLiteral("version")).toString();
    if (o.value(QStringLiteral("homepage")).isString()) c.homepage = o.value(QStringLiteral("homepage")).toString();
    if (o.value(QStringLiteral("desc")).isString()) c.description = o.value(QStringLiteral("desc")).toString();
    c.caveats = strings(o.value(QStringLiteral("caveats"))).value_or(QStringList());
    c.officialNames = strings(o.value(QStringLiteral("name"))).value_or(QStringList());
    // If any artifact is not an object, the whole list is treated as empty. This also drops the
    // base confidence from 0.8 to 0.5.
    const QList<QJsonObject> artifacts = objects(o.value(QStringLiteral("artifacts"))).value_or(QList<QJsonObject>());
    bool manual = false;
    for (const QJsonObject &a : artifacts) {
        if (auto inst = objects(a.value(QStringLiteral("installer")))) {
            for (const QJsonObject &i : *inst) {
                // The manual flag depends only on whether the "manual" or "pkg" key is present,
                // whatever its type, while an installer entry needs a string value. That is why
                // {"pkg":5} flags manual but adds no installer.
                if (i.contains(QStringLiteral("manual")) || i.contains(QStringLiteral("pkg"))) manual = true;
                if (i.value(QStringLiteral("manual")).isString())
                    c.installers.append({Cask::InstallerType::Manual, i.value(QStringLiteral("manual")).toString()});
                else if (i.value(QStringLiteral("pkg")).isString())
                    c.installers.append({Cask::InstallerType::Pkg, i.value(QStringLiteral("pkg")).toString()});
            }
        }
        // A "pkg" key directly on the artifact also flags manual.
        if (a.contains(QStringLiteral("pkg"))) manual = true;
        // Strings in "app" become paths under /Applications/. If the array also holds a target
        // object, strings() returns nullopt and no App installer is made, as the "app target" row
        // shows.
        if (auto apps = strings(a.value(QStringLiteral("app"))))
            for (const QString &s : *apps) c.installers.append({Cask::InstallerType::App, QStringLiteral("/Applications/") + s});
        // A target counts as a bundle identifier only if it contains a dot and no slash. "Bar"
        // fails the dot check and "/Applications/B.app" fails the slash check.
        if (a.value(QStringLiteral("app")).isArray()) {
            for (const QJsonValue &x : a.value(QStringLiteral("app")).toArray()) {
                const QJsonValue t = x.toObject().value(QStringLiteral("target"));
                if (x.isObject() && t.isString() && t.toString().contains(QLatin1Char('.')) && !t.toString().contains(QLatin1Char('/')))
                    c.bundleIdentifiers << t.toString();
            }
        }
        if (auto un = objects(a.value(QStringLiteral("uninstall")))) {
            for (const QJsonObject &u : *un) {
                const QJsonValue del = u.value(QStringLiteral("delete"));
                // Every path in a delete list is kept as an uninstall path. Those ending exactly
                // in ".app" also become App installers. A single delete string is kept as an
                // uninstall path only.
                if (auto paths = strings(del)) {
                    for (const QString &p : *paths)
                        if (p.endsWith(QLatin1String(".app"))) c.installers.append({Cask::InstallerType::App, p});
                    c.uninstallPaths << *paths;
                } else if (del.isString()) {
                    c.uninstallPaths << del.toString();
                }
            }
        }
    }
    // Installers come per artifact in the order installer, app, uninstall: rebuild in that order.
    QList<Cask::Installer> ordered;
    // The installers gathered above are replaced by this list. Within each artifact it puts
    // installer entries first, then app names, then .app delete paths, whatever order the keys had
    // in the JSON.
    for (const QJsonObject &a : artifacts) {
        if (auto inst = objects(a.value(QStringLiteral("installer"))))
            for (const QJsonObject &i : *inst) {
                if (i.value(QStringLiteral("manual")).isString()) ordered.append({Cask::InstallerType::Manual, i.value(QStringLiteral("manual")).toString()});
                else if (i.value(QStringLiteral("pkg")).isString()) ordered.append({Cask::InstallerType::Pkg, i.value(QStringLiteral("pkg")).toString()});
            }
        if (auto apps = strings(a.value(QStringLiteral("app"))))
            for (const QString &s : *apps) ordered.append({Cask::InstallerType::App, QStringLiteral("/Applications/") + s});
        if (auto un = objects(a.value(QStringLiteral("uninstall"))))
            for (const QJsonObject &u : *un)
                if (auto paths = strings(u.value(QStringLiteral("delete"))))
                    for (const QString &p : *paths)
                        if (p.endsWith(QLatin1String(".app"))) ordered.append({Cask::InstallerType::App, p});
    }
    c.installers = ordered;
    // Confidence is 0.8 with artifacts and 0.5 without. A description adds 0.1 even when empty,
    // because only its presence is checked, and a manual installer subtracts 0.2. The result is
    // clamped to [0, 1]. For example, artifacts plus a description plus a manual installer give
    // 0.8 + 0.1 - 0.2.
    double confidence = artifacts.isEmpty() ? 0.5 : 0.8;
    if (c.description) confidence += 0.1;
    if (manual) confidence += -0.2;
    c.confidence = std::max(std::min(confidence, 1.0), 0.0);
    c.manualInstaller = manual;
    return c;
}

// The casks read are those expected, apart from their fresh ids.
void expectSameCasks(const QList<Cask> &read, const QList<Cask> &expected) {
    ASSERT_EQ(read.size(), expected.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        Cask c = read[i];
        c.id = expected[i].id;
        EXPECT_TRUE(c == expected[i]) << expected[i].name.toStdString();
    }
}

} // namespace

TEST(CaskIndexParser, RootShapes) {
    // An empty array and an array holding only an object without token or version both give no
    // casks and no error.
    EXPECT_TRUE(parse("[]").isEmpty());
    EXPECT_TRUE(parse("[{}]").isEmpty());
    // Valid JSON of the wrong shape, either an object root or an array with a non-object element,
    // throws CaskError. Text that is not JSON throws JsonReadError.
    EXPECT_THROW(parse("{\"token\":\"a\",\"version\":\"1\"}"), CaskError);
    EXPECT_THROW(parse("[{\"token\":\"a\",\"version\":\"1\"}, 3]"), CaskError);
    for (const char *notJson : {"not json", "\"text\"", "42", "true", "null", "[{\"token\":\"a\"", "[{\"token\":tru}]", ""})
        EXPECT_THROW(parse(notJson), JsonReadError) << notJson;
    try {
        parse("[1]");
    } catch (const CaskError &e) {
        EXPECT_EQ(e.description(), QStringLiteral("Invalid response from Homebrew API"));
    }
}

// A byte-order mark before the JSON, or an integer too large for 64 bits anywhere, must not cost
// the whole index: no number of it is read.
TEST(CaskIndexParser, AByteOrderMarkAndIntegersBeyond64BitsAreAccepted) {
    const QByteArray bom = "\xEF\xBB\xBF";
    const QByteArray big = "123456789012345678901234567890";
    struct Case {
        QByteArray json;
        QStringList tokens; // of the casks with deprecated ones
    };
    // The fourth row loses entry "a" because its token is a number, not a string. The fifth has an
    // escaped quote in the token and a value one past the unsigned 64-bit maximum. The sixth uses
    // exactly the unsigned maximum and the signed minimum.
    const QList<Case> cases = {
        {bom + R"([{"token":"a","version":"1"}])", {"a"}},
        {R"([{"token":"a","version":"1","size":)" + big + R"(},{"token":"b","version":"2"}])", {"a", "b"}},
        {R"([{"token":"a","version":"1","x":[-)" + big + R"(,)" + big + R"(.5,)" + big + R"(e2]}])", {"a"}},
        {R"([{"token":)" + big + R"(,"version":"1"},{"token":"b","version":"2","artifacts":[{"app":["B.app"],"n":)" + big + R"(}]}])", {"b"}},
        {bom + R"([{"token":"a\")" + big + R"(","version":"1","n":18446744073709551616}])", {"a\"" + big}},
        {R"([{"token":"a","version":"1","n":18446744073709551615,"m":-9223372036854775808}])", {"a"}},
    };
    for (const Case &c : cases) {
        QStringList tokens;
        for (const Cask &cask : CaskService::parseCasks(c.json, true)) tokens << cask.name;
        EXPECT_EQ(tokens, c.tokens) << c.json.toStdString();
    }
    // The huge number sits beside the artifacts and must not stop them being read.
    EXPECT_EQ(one(R"([{"token":"b","version":"2","n":99999999999999999999999,"artifacts":[{"app":["B.app"]}]}])").installers.size(), 1);
    // Still not JSON: a mark with no value, a doubled mark, a leading zero, an unclosed array, and
    // an unclosed string.
    for (const QByteArray &notJson : {bom, bom + bom + "[]", QByteArray("[01]"), QByteArray("[1") + big, QByteArray("[\"") + big + "]"})
        EXPECT_THROW(CaskService::parseCasks(notJson, true), JsonReadError) << notJson.toStdString();

    // The sample reads the same with a mark before it, and with a large number in every entry.
    const QByteArray sample = test::sampleIndex();
    ASSERT_FALSE(sample.isEmpty());
    QByteArray numbered = sample;
    // Puts a huge "count" number before every token key. The assertion below confirms the sample
    // has such keys, so the variant really differs from the original.
    numbered.replace("\"token\":", "\"count\":" + big + ",\"token\":");
    ASSERT_NE(numbered, sample);
    const QList<Cask> plain = CaskService::parseCasks(sample, true);
    for (const QByteArray &variant : {bom + sample, numbered, bom + numbered}) expectSameCasks(CaskService::parseCasks(variant, true), plain);
}

TEST(CaskIndexParser, TokenVersionAndTheDeprecationFilter) {
    struct Case {
        const char *entry;
        int without, with; // casks without and with deprecated entries
    };
    // Token and version must both be strings. Only a JSON true for "deprecated" or "disabled"
    // hides an entry from the filtered read, and the full read keeps it either way.
    const QList<Case> cases = {
        {R"({"token":"a","version":"1"})", 1, 1},
        {R"({"token":"a"})", 0, 0},
        {R"({"token":"a","version":1})", 0, 0},
        {R"({"version":"1"})", 0, 0},
        {R"({"token":"a","version":"1","deprecated":true})", 0, 1},
        {R"({"token":"a","version":"1","disabled":true})", 0, 1},
        {R"({"token":"a","version":"1","deprecated":false})", 1, 1},
        {R"({"token":"a","version":"1","deprecated":"yes"})", 1, 1},
    };
    for (const Case &c : cases) {
        const QByteArray json = QByteArray("[") + c.entry + "]";
        EXPECT_EQ(CaskService::parseCasks(json, false).size(), c.without) << c.entry;
        EXPECT_EQ(CaskService::parseCasks(json, true).size(), c.with) << c.entry;
    }
}

TEST(CaskIndexParser, FieldsAndDefaults) {
    // The version is kept exactly as given, comma and all. Unknown keys such as "extra" are
    // ignored.
    const Cask c = one(R"([{"token":"foo","version":"2.1,3","homepage":"https://foo.example","desc":"Foo app",
        "caveats":["one","two"],"name":["Foo","Foo Pro"],"extra":{"ignored":true}}])");
    EXPECT_EQ(c.name, QStringLiteral("foo"));
    EXPECT_EQ(c.version, QStringLiteral("2.1,3"));
    EXPECT_EQ(c.rawVersion, QStringLiteral("2.1,3"));
    EXPECT_EQ(c.homepage, QStringLiteral("https://foo.example"));
    EXPECT_EQ(c.description, QStringLiteral("Foo app"));
    EXPECT_EQ(c.caveats, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_EQ(c.officialNames, (QStringList{QStringLiteral("Foo"), QStringLiteral("Foo Pro")}));
    EXPECT_TRUE(c.warnings.isEmpty());
    // The fresh id has 36 characters and no lower-case letters.
    EXPECT_EQ(c.id.size(), 36);
    EXPECT_EQ(c.id, c.id.toUpper());

    // A null homepage or a numeric description reads as absent rather than as an error.
    const Cask d = one(R"([{"token":"foo","version":"1","homepage":null,"desc":5,"caveats":"one string","name":["Foo",3]}])");
    EXPECT_FALSE(d.homepage);
    EXPECT_FALSE(d.description);
    EXPECT_TRUE(d.caveats.isEmpty()) << "a single string is not a list";
    EXPECT_TRUE(d.officialNames.isEmpty()) << "one non-string element voids the list";
}

TEST(CaskIndexParser, ArtifactsGiveInstallersTargetsUninstallPathsAndConfidence) {
    using T = Cask::InstallerType;
    struct Case {
        const char *label;
        const char *json;
        QList<Cask::Installer> installers;
        QStringList bundleIdentifiers;
        QStringList uninstallPaths;
        bool manual;
        double confidence;
    };
    const QList<Case> cases = {
        {"app names", R"({"artifacts":[{"app":["Foo Bar.app"]}]})", {{T::App, "/Applications/Foo Bar.app"}}, {}, {}, false, 0.8},
        {"app names with desc", R"({"desc":"x","artifacts":[{"app":["Foo.app"]}]})", {{T::App, "/Applications/Foo.app"}}, {}, {}, false, 0.8 + 0.1},
        {"app target", R"({"artifacts":[{"app":["Foo.app",{"target":"Bar.app"}]}]})", {}, {"Bar.app"}, {}, false, 0.8},
        {"targets need a dot and no slash", R"({"artifacts":[{"app":[{"target":"/Applications/B.app"},{"target":"Bar"},{"target":"com.x.y"}]}]})",
         {}, {"com.x.y"}, {}, false, 0.8},
        {"manual installer", R"({"artifacts":[{"installer":[{"manual":"Install Foo.app"}]}]})", {{T::Manual, "Install Foo.app"}}, {}, {}, true, 0.8 - 0.2},
        {"manual installer with desc", R"({"desc":"","artifacts":[{"installer":[{"manual":"M"}]}]})", {{T::Manual, "M"}}, {}, {}, true, 0.8 + 0.1 - 0.2},
        {"installer script only", R"({"artifacts":[{"installer":[{"script":{"executable":"x"}}]}]})", {}, {}, {}, false, 0.8},
        {"installer pkg of another type still flags", R"({"artifacts":[{"installer":[{"pkg":5}]}]})", {}, {}, {}, true, 0.8 - 0.2},
        {"top-level pkg", R"({"artifacts":[{"pkg":["Foo.pkg"]}]})", {}, {}, {}, true, 0.8 - 0.2},
        {"uninstall delete list", R"({"artifacts":[{"uninstall":[{"delete":["/Applications/Foo.app","/Library/Foo"]}]}]})",
         {{T::App, "/Applications/Foo.app"}}, {}, {"/Applications/Foo.app", "/Library/Foo"}, false, 0.8},
        {"uninstall delete string", R"({"artifacts":[{"uninstall":[{"delete":"/Applications/Foo.app"}]}]})", {}, {}, {"/Applications/Foo.app"}, false, 0.8},
        {"delete ending is case-sensitive", R"({"artifacts":[{"uninstall":[{"delete":["/Applications/Foo.APP"]}]}]})", {}, {}, {"/Applications/Foo.APP"}, false, 0.8},
        {"order inside one artifact", R"({"artifacts":[{"uninstall":[{"delete":["/A/U.app"]}],"app":["A.app"],"installer":[{"pkg":"P.pkg"}]}]})",
         {{T::Pkg, "P.pkg"}, {T::App, "/Applications/A.app"}, {T::App, "/A/U.app"}}, {}, {"/A/U.app"}, true, 0.8 - 0.2},
        {"no artifacts", R"({})", {}, {}, {}, false, 0.5},
        {"no artifacts, empty desc", R"({"desc":""})", {}, {}, {}, false, 0.5 + 0.1},
        {"empty artifacts", R"({"artifacts":[]})", {}, {}, {}, false, 0.5},
        {"artifacts with a non-object count as none", R"({"artifacts":[{"app":["Foo.app"]},"x"]})", {}, {}, {}, false, 0.5},
        {"other artifacts", R"({"artifacts":[{"zap":[{"trash":"~/x"}]}]})", {}, {}, {}, false, 0.8},
    };
    for (const Case &c : cases) {
        QByteArray json = QByteArray(c.json);
        // Adds the required token and version right after the opening brace. For the "{}" row this
        // gives "{\"token\":\"t\",\"version\":\"1\",}", and the next line drops the trailing
        // comma.
        json.insert(1, "\"token\":\"t\",\"version\":\"1\",");
        if (json.endsWith(",}")) json.replace(json.size() - 2, 2, "}");
        const Cask cask = one(("[" + json + "]").constData());
        EXPECT_EQ(cask.installers, c.installers) << c.label;
        EXPECT_EQ(cask.bundleIdentifiers, c.bundleIdentifiers) << c.label;
        EXPECT_EQ(cask.uninstallPaths, c.uninstallPaths) << c.label;
        EXPECT_EQ(cask.manualInstaller, c.manual) << c.label;
        EXPECT_EQ(cask.confidence, c.confidence) << c.label; // exactly as double arithmetic gives it
    }
}

// No number of the index is read, so none may refuse it: one that no double holds (1e400), or a
// well-formed number of any size, is accepted wherever it stands. Malformed numbers are still not
// JSON.
TEST(CaskIndexParser, NumbersNoDoubleHoldsAreAccepted) {
    // Each number appears as a top-level value, inside an array and inside a nested object. Both
    // entries must still be read, because no number is ever converted.
    for (const QByteArray number : {"1e400", "-1e400", "1E+400", "1.5e-400", "0.0e999", "123456789012345678901234567890.5e400"}) {
        const QByteArray json = R"([{"token":"a","version":"1","size":)" + number + R"(},{"token":"b","version":"2","x":[)" + number
                                + R"(,{"n":)" + number + "}]}]";
        QStringList tokens;
        for (const Cask &cask : CaskService::parseCasks(json, true)) tokens << cask.name;
        EXPECT_EQ(tokens, (QStringList{"a", "b"})) << json.toStdString();
    }
    // Malformed number shapes, such as a dangling exponent, a missing digit around the point, a
    // leading zero or a doubled sign, are refused as JSON errors.
    for (const QByteArray number : {"1e", "1e+", "-", "1.", ".5", "01e400", "1e400.5", "1ee400", "--1e400"}) {
        const QByteArray json = R"([{"token":"a","version":"1","size":)" + number + "}]";
        EXPECT_THROW(CaskService::parseCasks(json, true), JsonReadError) << json.toStdString();
    }
    // Where an entry is no JSON, the index as a whole is refused, as is one with a non-object
    // entry; the first takes precedence.
    const QByteArray good = R"({"token":"a","version":"1e400"})";
    EXPECT_THROW(CaskService::parseCasks("[" + good + R"(,{"token":"b","version":1e400 2}])", true), JsonReadError);
    EXPECT_THROW(CaskService::parseCasks("[" + good + ",3]", true), CaskError);
    EXPECT_THROW(CaskService::parseCasks("[" + good + R"(,3,{"token":1e400 2}])", true), JsonReadError);
    // A trailing comma, a missing comma between entries, and an extra closing bracket are all
    // refused. The next line shows that whitespace around and between entries is accepted.
    EXPECT_THROW(CaskService::parseCasks("[" + good + "," + good + ",]", true), JsonReadError);
    EXPECT_THROW(CaskService::parseCasks("[" + good + " " + good + "]", true), JsonReadError);
    EXPECT_THROW(CaskService::parseCasks("[" + good + "]]", true), JsonReadError);
    EXPECT_EQ(CaskService::parseCasks(" \n[ " + good + " ,\t" + good + " ] \r\n", true).size(), 2);
}

// An index read in slices side by side fails with the reader's own error whichever slice holds
// the entry that is not JSON, through every way of reading it.
TEST(CaskIndexParser, AnEntryThatIsNotJsonFailsTheSameWhenTheIndexIsReadInSlices) {
    // With a pool of four threads, 1100 empty entries plus one malformed entry are split into two
    // slices. The bad entry comes last in one document and first in the other, so each slice gets
    // a turn at holding it.
    const test::ScopedPoolSize pool(4);
    QByteArrayList empty(1100, "{}");
    const QByteArray entries = empty.join(',');
    for (const QByteArray &json : {"[" + entries + R"(,{"a"}])", R"([{"a"},)" + entries + "]"}) {
        const caskindex::IndexDocument document(json);
        // Guards the premise: if the document did not split into exactly two slices, the test
        // would not exercise sliced reading.
        ASSERT_EQ(sliceCount(document.size(), caskindex::IndexReading::minPerSlice), 2u);
        // The same JsonReadError must come from the free function, from the parser object and from
        // CaskService.
        EXPECT_THROW(caskindex::parseCasks(json, true), JsonReadError);
        EXPECT_THROW(caskindex::IndexParser().parse(json, false), JsonReadError);
        EXPECT_THROW(CaskService::parseCasks(json, true), JsonReadError);
    }
}

// Each entry is read by itself: what follows it in memory (the next entries, the spare room after
// the bytes, or nothing when there is none) changes nothing.
TEST(CaskIndexParser, EntriesReadTheSameWithOrWithoutRoomAfterTheBytes) {
    const QByteArray sample = test::sampleIndex();
    ASSERT_FALSE(sample.isEmpty());
    // A deep copy whose spare capacity squeeze() removes, so the reader can rely on nothing after
    // the last byte. It is compared with a read of the padded copy.
    QByteArray exact(sample.constData(), sample.size()); // no spare room
    exact.squeeze();
    expectSameCasks(CaskService::parseCasks(exact, true), CaskService::parseCasks(caskindex::withPadding(sample), true));
}

TEST(CaskIndexParser, SameTokenTwiceGivesTwoCasksAndEveryParseNewIds) {
    const char *json = R"([{"token":"a","version":"1"},{"token":"a","version":"2"}])";
    const QList<Cask> first = parse(json);
    ASSERT_EQ(first.size(), 2);
    // The two entries with the same token are kept as two casks with distinct ids. A second parse
    // of the same text gives new ids again.
    EXPECT_NE(first[0].id, first[1].id);
    EXPECT_NE(parse(json)[0].id, first[0].id);
}

// A cask's texts are made together but behave as strings of their own: a change to one leaves the
// others as they were, they outlive the list, and any of them may be changed once it is the last.
TEST(CaskIndexParser, TheTextsOfACaskAreStringsOfTheirOwn) {
    QString version, description, path;
    QString id;
    {
        const Cask c = one(R"([{"token":"ab","version":"1.0","desc":"D\u00e9j\u00e0 \u2713 \u0000 x",)"
                           R"("name":["N\u00e4me"],"artifacts":[{"app":["Ab.app"]}]}])");
        // Appending to a copy of the name must leave the cask's own name unchanged.
        QString changed = c.name;
        changed += QStringLiteral("cd");
        EXPECT_EQ(changed, QStringLiteral("abcd"));
        EXPECT_EQ(c.name, QStringLiteral("ab"));
        EXPECT_EQ(c.version, QStringLiteral("1.0"));
        EXPECT_EQ(c.officialNames, QStringList{QString::fromUtf8("N\xC3\xA4me")});
        id = c.id;
        version = c.version;
        description = *c.description;
        path = c.installers.value(0).path;
    }
    // The embedded NUL stays inside the string instead of cutting it short.
    EXPECT_EQ(description, QString::fromUtf8("D\xC3\xA9j\xC3\xA0 \xE2\x9C\x93 ") + QChar(0) + QStringLiteral(" x"));
    EXPECT_EQ(path, QStringLiteral("/Applications/Ab.app"));
    // The id must match the standard random-UUID form: version digit 4, and a variant digit of 8,
    // 9, A or B.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$")).match(id).hasMatch()) << id.toStdString();
    // Every text ends with a terminating zero, as Qt's own strings do.
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(path.utf16())), path);
    // Clearing and growing these strings after the cask and its list are gone shows that each one
    // owns its storage.
    id.clear();
    description.clear();
    path.clear();
    version.append(QStringLiteral(" and more text than the block had room for after it"));
    EXPECT_EQ(version, QStringLiteral("1.0 and more text than the block had room for after it"));
}

TEST(CaskIndexParser, SampleIndexReadsLikeThePlainReading) {
    const QByteArray data = test::sampleIndex();
    ASSERT_FALSE(data.isEmpty());
    const QJsonArray root = QJsonDocument::fromJson(data).array();
    // The reference reader runs over the same parsed array. Checking the entry count first catches
    // a sample that failed to load.
    ASSERT_EQ(root.size(), 829);
    caskindex::IndexParser reader;
    for (bool includeDeprecated : {false, true}) {
        QList<Cask> expected;
        for (const QJsonValue &v : root)
            if (auto c = referenceCask(v.toObject(), includeDeprecated)) expected << *c;
        QList<Cask> actual = reader.parse(caskindex::withPadding(data), includeDeprecated);
        ASSERT_EQ(actual.size(), expected.size());
        QSet<QString> ids;
        for (qsizetype i = 0; i < actual.size(); ++i) {
            ids.insert(actual[i].id);
            // The reference casks carry default ids, so the read ids are recorded and then cleared
            // before each comparison. The set below confirms that no id repeats within one parse.
            actual[i].id.clear();
            EXPECT_EQ(actual[i], expected[i]) << actual[i].name.toStdString();
        }
        EXPECT_EQ(ids.size(), actual.size());
    }
    // Deprecated or disabled casks of the sample are only in the full list.
    EXPECT_LT(reader.parse(data, false).size(), reader.parse(data, true).size());
}
