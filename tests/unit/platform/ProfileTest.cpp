// Per-user settings: what a damaged or odd store reads as, and the form a string is kept in.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "platform/ProfileStore.h"
#include "platform/RunSettings.h"
#include "platform/WinApp.h"

namespace {

// Runs CWinApp's profile calls on a store redirected into a temporary folder. The tests either put
// raw bytes in the store's file and read one entry back, or write the entry and look at the file
// itself. The last test lays a run's own settings over the store. Those are shared state outside
// the fixture, so it has to reset them before the store can be read again.
constexpr const char* COMPANY = "Halvorn Example";
constexpr const char* APP = "profile-test";

class Profile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // Must come before the first read or write, because QSettings applies a new path only to
        // objects created afterwards.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        m_app.SetRegistryKey(COMPANY);
        // QFile does not create missing folders, so without this WriteFile could not open its
        // file.
        QDir(m_dir.path()).mkpath(COMPANY);
    }
    QString FilePath() const { return m_dir.path() + "/" + COMPANY + "/" + APP + ".conf"; }
    // Opening with WriteOnly cuts the file to nothing first, so each case replaces the one before.
    // The file is closed on return, which puts the bytes in place for the next read.
    void WriteFile(const QByteArray& bytes) {
        QFile f(FilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The default is a text no store here contains, so a missing entry can be told from an empty
    // one.
    std::string Read() { return m_app.GetProfileString("Settings", "IPADDR", "fallback"); }

    // Declared before the app, so it is destroyed after it and the folder outlives its user.
    QTemporaryDir m_dir;
    CWinApp m_app{APP};
};

TEST_F(Profile, MissingStoreGivesTheDefault) {
    EXPECT_EQ(Read(), "fallback");
}

TEST_F(Profile, WrittenStringIsKeptAsPlainTextUnderItsSection) {
    EXPECT_TRUE(m_app.WriteProfileString("Settings", "IPADDR", "10.0.1.100"));
    EXPECT_EQ(Read(), "10.0.1.100");
    QFile f(FilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    EXPECT_TRUE(content.contains("[Settings]\nIPADDR=10.0.1.100\n")) << content.toStdString();
}

struct OddStore {
    const char* name;
    QByteArray content;
    bool readsDefault;
    const char* text = nullptr; // what it reads as, where that matters
};

TEST_F(Profile, OddStoresNeverGiveAnythingButAString) {
    // One mebibyte of digits (1 << 20 = 1048576) after the entry's name.
    const QByteArray huge = "[Settings]\nIPADDR=" + QByteArray(1 << 20, '7') + "\n";
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary.append(static_cast<char>((i * 7919) & 0xFF));
    // An empty value is still a string and does not give the default. The unquoted commas come
    // back joined by ", ", which is why "more,text" gains a space.
    const OddStore cases[] = {
        // A hand-edited line with commas reads as it stands, though QSettings splits it.
        {"commas", "[Settings]\nIPADDR=10.0.1.7, more,text\n", false, "10.0.1.7, more, text"},
        {"quoted comma", "[Settings]\nIPADDR=\"10.0.1.7, more\"\n", false, "10.0.1.7, more"},
        {"list of byte arrays", "[Settings]\nIPADDR=@ByteArray(1), @ByteArray(2)\n", true},
        {"byte array", "[Settings]\nIPADDR=@ByteArray(10.0.1.7)\n", true},
        {"number variant", "[Settings]\nIPADDR=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\a)\n", true},
        {"other section", "[Other]\nIPADDR=10.0.1.7\n", true},
        {"empty value", "[Settings]\nIPADDR=\n", false},
        {"huge value", huge, false},
        {"binary garbage", binary, true},
        {"garbage before a good line", "\x01\x02]]==[[\n[Settings]\nIPADDR=10.0.1.7\n", false},
    };
    for (const OddStore& c : cases) {
        WriteFile(c.content);
        const std::string value = Read();
        if (c.readsDefault) {
            EXPECT_EQ(value, "fallback") << c.name;
        } else {
            EXPECT_NE(value, "fallback") << c.name;
        }
        if (c.text) {
            EXPECT_EQ(value, c.text) << c.name;
        }
    }
}

TEST_F(Profile, ReadingCreatesNothing) {
    const QString organisation = m_dir.path() + "/Nobody Yet";
    EXPECT_EQ(plat::ReadProfileText("Nobody Yet", APP, "Settings", "IPADDR"), std::nullopt);
    EXPECT_FALSE(QFile::exists(organisation));
    // SetUp made this folder, so it exists but must still be empty after the read.
    EXPECT_EQ(QDir(m_dir.path() + "/" + COMPANY).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList());
    EXPECT_EQ(plat::ReadProfileText(COMPANY, APP, "Settings", "IPADDR"), std::nullopt);
    EXPECT_FALSE(QFile::exists(FilePath()));
}

TEST_F(Profile, UnreadableStoreGivesTheDefault) {
    // A folder where the file should be cannot be read by anyone, root included.
    ASSERT_TRUE(QDir().mkpath(FilePath()));
    EXPECT_EQ(Read(), "fallback");
}

} // namespace

// Settings for one run, as a launcher names them: read and written instead of the store,
// which is neither read nor changed, and gone when the run ends.
TEST_F(Profile, TheRunsOwnSettingsStandForTheStoreWithoutTouchingIt) {
    WriteFile("[Settings]\nIPADDR=10.0.1.7\n");
    auto& run = plat::TheRunSettings();
    // Entries are split at ';' and a value starts after the first '=', so "Other/Entry=a=b" gives
    // "a=b". The entry without a slash is dropped, while empty names on both sides of the slash
    // are kept.
    run = plat::ParseRunSettings(plat::RunSetting("Settings", "IPADDR", "127.0.0.1") +
                                 ";Other/Entry=a=b;no slash=x;/=empty names;");
    EXPECT_EQ(Read(), "127.0.0.1");
    EXPECT_EQ(m_app.GetProfileString("Other", "Entry"), "a=b");
    EXPECT_EQ(m_app.GetProfileString("", ""), "empty names");
    EXPECT_EQ(m_app.GetProfileString("Settings", "Missing", "fallback"), "fallback");
    EXPECT_TRUE(m_app.WriteProfileString("Settings", "IPADDR", "127.0.0.2"));
    EXPECT_EQ(Read(), "127.0.0.2");
    // The write replaced the existing entry: Settings/IPADDR, Other/Entry and the one with empty
    // names make three.
    EXPECT_EQ(run->size(), 3u);
    run.reset();

    QFile f(FilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[Settings]\nIPADDR=10.0.1.7\n"));
    EXPECT_EQ(Read(), "10.0.1.7");
}
