// The proxy the user has configured for this session, in the list form the public-address box
// parses: "host:port" when one proxy serves every protocol, "http=host:port;https=host:port" when
// the protocols differ. Plain C++; any thread (the environment is read, never written).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orvex {

// The record the proxy query fills: the access type and the two zero-terminated lists.
struct ProxyInfo {
    static constexpr std::uint32_t kDirect = 1;     // no proxy
    static constexpr std::uint32_t kNamedProxy = 3; // a named proxy is configured
    std::uint32_t accessType = kDirect;
    std::string proxy;  // list form, see above
    std::string bypass; // hosts that go direct, ";"-separated
};

class ProxySetting {
public:
    virtual ~ProxySetting() = default;
    // Fills info and returns true; returns false when the setting cannot be read or the record with
    // both lists does not fit into bufferSize bytes (the query is given a fixed buffer).
    virtual bool query(ProxyInfo& info, std::size_t bufferSize) = 0;
};

// Bytes the record takes in the caller's buffer: three 32-bit fields, then both lists with their
// terminating zeros.
std::size_t proxyInfoBytes(const ProxyInfo& info);

// Reads a variable of the environment; nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// The conventional proxy environment (http_proxy, https_proxy, ftp_proxy and their upper-case
// forms, the lower-case one winning; no_proxy for the bypass list) as a proxy record. Each value
// may be a URL ("http://user:secret@proxy.lan:3128/") or a bare "host:port"; the scheme, the
// credentials and any path are dropped, and a missing port becomes the scheme's default (80 for
// http or no scheme, 443 for https, 1080 for socks). Empty values count as unset.
ProxyInfo proxyInfoFromEnvironment(const EnvironmentLookup& lookup);

// The process environment, read at each query, so a changed variable shows at the next query.
std::unique_ptr<ProxySetting> makeSystemProxySetting();

} // namespace orvex
