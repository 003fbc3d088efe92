#include "platform/ProxySetting.h"

#include "platform/Cp1252.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace orvex {

namespace {

constexpr std::size_t kRecordFieldBytes = 3 * 4; // access type and the two list pointers

std::string lowerAscii(std::string text) {
    for (char& ch : text)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    return text;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string defaultPort(const std::string& scheme) {
    if (scheme == "https") return "443";
    if (scheme.starts_with("socks")) return "1080";
    return "80";
}

// "scheme://user:secret@host:port/path" or "host:port" -> "host:port"; empty when there is no host.
std::string hostAndPort(const std::string& value) {
    std::string rest = trimmed(value);
    std::string scheme;
    if (const auto sep = rest.find("://"); sep != std::string::npos) {
        scheme = lowerAscii(rest.substr(0, sep));
        rest.erase(0, sep + 3);
    }
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string::npos) rest.erase(0, at + 1);

    std::string host = rest;
    std::string port;
    const auto portColon = rest.starts_with('[') ? rest.find(':', rest.find(']')) : rest.find(':');
    if (portColon != std::string::npos) {
        host = rest.substr(0, portColon);
        port = rest.substr(portColon + 1);
    }
    if (host.empty()) return {};
    if (port.empty()) port = defaultPort(scheme);
    return host + ":" + port;
}

std::string upperAscii(std::string text) {
    for (char& ch : text)
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    return text;
}

// The lower-case variable wins over the upper-case one; an empty value counts as unset.
std::string variable(const EnvironmentLookup& lookup, const std::string& lowerName) {
    for (const std::string& name : {lowerName, upperAscii(lowerName)}) {
        const char* value = lookup(name.c_str());
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

class EnvironmentProxySetting final : public ProxySetting {
public:
    bool query(ProxyInfo& info, std::size_t bufferSize) override {
        ProxyInfo read = proxyInfoFromEnvironment([](const char* name) { return std::getenv(name); });
        // The environment is UTF-8 text; the record carries single-byte text.
        read.proxy = utf8ToCp1252(read.proxy);
        read.bypass = utf8ToCp1252(read.bypass);
        if (proxyInfoBytes(read) > bufferSize) return false;
        info = std::move(read);
        return true;
    }
};

} // namespace

std::size_t proxyInfoBytes(const ProxyInfo& info) {
    return kRecordFieldBytes + info.proxy.size() + 1 + info.bypass.size() + 1;
}

ProxyInfo proxyInfoFromEnvironment(const EnvironmentLookup& lookup) {
    std::vector<std::pair<std::string, std::string>> entries; // protocol, host:port
    for (const char* protocol : {"http", "https", "ftp"}) {
        const std::string proxy = hostAndPort(variable(lookup, std::string(protocol) + "_proxy"));
        if (!proxy.empty()) entries.emplace_back(protocol, proxy);
    }

    ProxyInfo info;
    if (entries.empty()) return info;
    info.accessType = ProxyInfo::kNamedProxy;
    const bool oneForAll = entries.front().first == "http" &&
                           std::all_of(entries.begin(), entries.end(),
                                       [&](const auto& e) { return e.second == entries.front().second; });
    if (oneForAll) {
        info.proxy = entries.front().second;
    } else {
        for (const auto& [protocol, proxy] : entries) {
            if (!info.proxy.empty()) info.proxy += ';';
            info.proxy += protocol + "=" + proxy;
        }
    }

    // no_proxy is comma-separated; the list form separates with ";".
    std::string bypass = variable(lookup, "no_proxy");
    std::string item;
    for (std::size_t i = 0; i <= bypass.size(); ++i) {
        if (i == bypass.size() || bypass[i] == ',') {
            item = trimmed(item);
            if (!item.empty()) info.bypass += (info.bypass.empty() ? "" : ";") + item;
            item.clear();
        } else {
            item += bypass[i];
        }
    }
    return info;
}

std::unique_ptr<ProxySetting> makeSystemProxySetting() {
    return std::make_unique<EnvironmentProxySetting>();
}

} // namespace orvex
