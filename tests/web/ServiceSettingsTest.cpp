#include "web/ServiceSettings.h"
#include "web/PublicAddressClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace orvex;

namespace {

class SettingsFile {
public:
    SettingsFile() {
        char name[] = "/tmp/orvex-settings-XXXXXX";
        const int fd = ::mkstemp(name);
        ::close(fd);
        path = name;
    }
    ~SettingsFile() { std::remove(path.c_str()); }
    void write(const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }
    std::string path;
};

} // namespace

TEST(ServiceSettings, EnvironmentOverFileOverBuildDefault) {
    struct Case {
        const char* name;
        std::optional<std::string> environment; // nullopt: unset
        std::optional<std::string> file;        // nullopt: no file
        std::string url;
        SettingSource source;
    };
    const std::string pub = "http://10.0.0.1/orvexip/ip.php";
    const std::string byDefault = serviceBuildDefault(WebService::PublicAddress);
    const Case cases[] = {
        {"nothing set", std::nullopt, std::nullopt, byDefault, SettingSource::BuildDefault},
        {"file", std::nullopt, "[Services]\nPublicAddressUrl=" + pub + "\n", pub, SettingSource::ConfigFile},
        {"file with blanks, quotes, comments, CRLF", std::nullopt,
         "; mine\r\n[General]\r\nPublicAddressUrl=http://wrong/\r\n[ Services ]\r\n# x\r\n"
         "  PublicAddressUrl  =  \"" +
             pub + "\"  \r\nRankQueryUrl=http://r/\r\n",
         pub, SettingSource::ConfigFile},
        {"byte-order mark", std::nullopt, "\xEF\xBB\xBF[Services]\nPublicAddressUrl=" + pub, pub,
         SettingSource::ConfigFile},
        {"the last of two", std::nullopt, "[Services]\nPublicAddressUrl=http://a/\nPublicAddressUrl=" + pub,
         pub, SettingSource::ConfigFile},
        {"key in another group", std::nullopt, "[Other]\nPublicAddressUrl=" + pub, byDefault,
         SettingSource::BuildDefault},
        {"empty value", std::nullopt, "[Services]\nPublicAddressUrl=\n", byDefault,
         SettingSource::BuildDefault},
        {"key spelt otherwise", std::nullopt, "[Services]\npublicaddressurl=" + pub, byDefault,
         SettingSource::BuildDefault},
        {"environment over file", "http://127.0.0.9:81/x", "[Services]\nPublicAddressUrl=" + pub,
         "http://127.0.0.9:81/x", SettingSource::Environment},
        {"empty environment", "", "[Services]\nPublicAddressUrl=" + pub, pub, SettingSource::ConfigFile},
        {"environment, no file", "ftp://x/", std::nullopt, "ftp://x/", SettingSource::Environment},
    };
    for (const Case& c : cases) {
        SettingsFile file;
        if (c.file)
            file.write(*c.file);
        else
            std::remove(file.path.c_str());
        std::vector<std::string> asked;
        const auto environment = [&](const char* name) -> const char* {
            asked.emplace_back(name);
            return c.environment ? c.environment->c_str() : nullptr;
        };
        const ServiceSetting setting =
            lookupServiceSetting(WebService::PublicAddress, file.path, environment);
        EXPECT_EQ(setting.url, c.url) << c.name;
        EXPECT_EQ(setting.source, c.source) << c.name;
        EXPECT_EQ(asked, std::vector<std::string>{"ORVEX_PUBLIC_ADDRESS_URL"}) << c.name;
    }

    SettingsFile file;
    file.write("[Services]\nPublicAddressUrl=" + pub + "\nRankQueryUrl=http://10.0.0.2:8080/rank\n");
    const auto unset = [](const char*) -> const char* { return nullptr; };
    EXPECT_EQ(lookupServiceSetting(WebService::RankQuery, file.path, unset).url, "http://10.0.0.2:8080/rank");
    EXPECT_EQ(lookupServiceSetting(WebService::RankQuery, "/nonexistent/orvex.conf", unset).url,
              serviceBuildDefault(WebService::RankQuery));
    EXPECT_EQ(lookupServiceSetting(WebService::RankQuery, "/nonexistent/orvex.conf",
                                   [](const char* name) -> const char* {
                                       return std::string(name) == "ORVEX_RANK_QUERY_URL" ? "http://e/s"
                                                                                          : nullptr;
                                   })
                  .url,
              "http://e/s");
}

// Only a regular file, or a link to one, is read. Anything else at the path (a FIFO, whose opening
// would wait for a writer, a device, a folder, a loop of links, a file over 1 MiB) is an error that
// names the file, returned at once; the query must not go to the built-in service instead.
TEST(ServiceSettings, AFileThatCannotBeReadAsSettingsIsAnErrorNamingIt) {
    char folder[] = "/tmp/orvex-settings-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string dir = folder;
    std::ofstream(dir + "/real") << "[Services]\nPublicAddressUrl=http://10.0.0.3/ip\n";
    std::ofstream(dir + "/huge") << "[Services]\nPublicAddressUrl=http://10.0.0.3/ip\n"
                                 << std::string((1 << 20) + 1, '#');
    ASSERT_EQ(::symlink((dir + "/real").c_str(), (dir + "/link").c_str()), 0);
    ASSERT_EQ(::symlink((dir + "/loop").c_str(), (dir + "/loop").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", (dir + "/device").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir + "/folder").c_str(), 0700), 0);
    const auto unset = [](const char*) -> const char* { return nullptr; };
    const std::pair<const char*, const char*> cases[] = {
        {"link", "http://10.0.0.3/ip"},
        {"missing", ""},
        {"fifo", "keine gewöhnliche Datei"},
        {"folder", "keine gewöhnliche Datei"},
        {"device", "keine gewöhnliche Datei"},
        {"huge", "größer als 1 MiB"},
        {"loop", "zu viele symbolische Verknüpfungen"},
    };
    for (const auto& [name, expected] : cases) {
        const std::string path = dir + "/" + name;
        // On a thread of its own, so that a read that waits fails the test instead of hanging it.
        auto result = std::make_shared<std::promise<std::string>>();
        std::future<std::string> read = result->get_future();
        std::thread([result, path, unset] {
            try {
                result->set_value(lookupServiceSetting(WebService::PublicAddress, path, unset).url);
            } catch (const SettingsFileUnreadable& e) {
                result->set_value(e.what());
            }
        }).detach();
        ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready) << name << " blocks";
        const std::string got = read.get();
        if (std::string(name) == "link")
            EXPECT_EQ(got, expected);
        else if (std::string(name) == "missing")
            EXPECT_EQ(got, serviceBuildDefault(WebService::PublicAddress));
        else
            EXPECT_EQ(got, "Die Einstellungsdatei " + path + " kann nicht gelesen werden (" + expected +
                               "); es wird keine Anfrage gesendet.");
    }
    for (const char* name : {"link", "real", "fifo", "huge", "loop", "device"})
        std::remove((dir + "/" + name).c_str());
    ::rmdir((dir + "/folder").c_str());
    ::rmdir(folder);
}

TEST(ServiceSettings, TheProcessSettingsWithThePortSpelledOut) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string restore = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", "/nonexistent/cfg", 1);
    EXPECT_EQ(serviceSettingsFile(), "/nonexistent/cfg/orvex/orvex.conf");
    // The box's client would keep an earlier URL's port for a URL that names none.
    const std::pair<const char*, const char*> urls[] = {
        {"http://h.lan/orvexip/ip.php", "http://h.lan:80/orvexip/ip.php"},
        {"http://h.lan", "http://h.lan:80"},
        {"http://u:p@h.lan/", "http://u:p@h.lan:80/"},
        {"http://h.lan:8080/ip", "http://h.lan:8080/ip"},
    };
    for (const auto& [url, handedOver] : urls) {
        ::setenv("ORVEX_PUBLIC_ADDRESS_URL", url, 1);
        EXPECT_EQ(serviceUrl(WebService::PublicAddress), handedOver);
    }
    ::setenv("ORVEX_PUBLIC_ADDRESS_URL", "https://h.lan/", 1);
    try {
        serviceUrl(WebService::PublicAddress);
        ADD_FAILURE() << "an https:// setting was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Die Umgebungsvariable ORVEX_PUBLIC_ADDRESS_URL ist keine http://-Adresse: "
                               "\"https://h.lan/\"");
    }
    ::unsetenv("ORVEX_PUBLIC_ADDRESS_URL");
    if (saved)
        ::setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST(ServiceSettings, ProblemsNameWhereTheSettingCameFrom) {
    const ServiceSetting fromFile{"https://ip.lan/", SettingSource::ConfigFile, "/h/.config/orvex/orvex.conf",
                                  "PublicAddressUrl"};
    EXPECT_EQ(serviceSettingProblem(WebService::PublicAddress, fromFile),
              "Die Einstellung PublicAddressUrl ([Services] in /h/.config/orvex/orvex.conf) ist keine "
              "http://-Adresse: \"https://ip.lan/\"");
    const ServiceSetting fromEnvironment{"ip.lan", SettingSource::Environment, "ORVEX_PUBLIC_ADDRESS_URL",
                                         "ORVEX_PUBLIC_ADDRESS_URL"};
    EXPECT_EQ(serviceSettingProblem(WebService::PublicAddress, fromEnvironment),
              "Die Umgebungsvariable ORVEX_PUBLIC_ADDRESS_URL ist keine http://-Adresse: \"ip.lan\"");
    const ServiceSetting rankWithQuery{"http://r.lan/search?x=1", SettingSource::BuildDefault,
                                       "ORVEX_RANK_QUERY_URL", "ORVEX_RANK_QUERY_URL"};
    EXPECT_EQ(serviceSettingProblem(WebService::RankQuery, rankWithQuery),
              "Die beim Bau gesetzte Adresse ORVEX_RANK_QUERY_URL darf weder \"?\" noch \"#\" enthalten: "
              "\"http://r.lan/search?x=1\"");

    const std::pair<std::string, bool> urls[] = {
        {"http://api.ipify.org/", true},
        {"http://api.ipify.org", true},
        {"HTTP://Host.lan:8080/orvexip/ip.php", true},
        {"http://user:pw@host.lan:1/", true},
        {"http://h/ip?format=text", true},
        {"http://127.0.0.1:65535/", true},
        {"https://api.ipify.org/", false},
        {"http:/host/", false},
        {"http:///path", false},
        {"http://:80/", false},
        {"http://host:/", false},
        {"http://host:0/", false},
        {"http://host:65536/", false},
        {"http://host:8o/", false},
        {"http://host/a b", false},
        {"http://host/\n", false},
        {"http://?x", false},
        {" http://host/", false},
        {"api.ipify.org", false},
        // Read as the client reads them, these would ask another host or port than they name.
        {"http://127.0.0.1:-47456\\@127.0.0.1:18080/ip", false},
        {"http://127.0.0.1\\@evil.lan/ip", false},
        {"http://host:99999/", false},
        {"http://host:-80/", false},
        {"http://host:+80/", false},
        {"http://a@b@host/", false},
        {"http://:pw@host/", false},
        {"http://host:80:81/", false},
        {"http://[::1]:80/", false},
        {"http://host%0d/", false},
    };
    for (const auto& [url, usable] : urls) {
        const ServiceSetting setting{url, SettingSource::Environment, "V", "V"};
        EXPECT_EQ(serviceSettingProblem(WebService::PublicAddress, setting).empty(), usable) << url;
    }
}

TEST(PublicAddress, LineBreaksAndBlanksAroundTheReplyGo) {
    const std::map<std::string, std::string> cases = {
        {"1.2.3.4\n", "1.2.3.4"},
        {" 1.2.3.4 \r\n", "1.2.3.4"},
        {"1.2.3.4", "1.2.3.4"},
        {"\t1.2.3.4\r\n\r\n", "1.2.3.4"},
        {"1. 2.3.4", "1. 2.3.4"},
        {"\r\n", ""},
        {"", ""},
        {"a\nb", "a\nb"},
    };
    for (const auto& [body, address] : cases)
        EXPECT_EQ(publicAddressFromReply(body), address) << body;
}
