// mib.cpp - the MIB object names the library knows, and OID texts by name.
#include "ber.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

namespace ber {
namespace {

// Pairs one object name with the dotted text of its OID; both point at string literals.
struct MibName {
    const char *name;
    const char *oid;
};

// Names of the internet tree, the MIB-II groups and every object of the system and
// interfaces groups.
const MibName kNames[] = {
    {"org", "1.3"},
    {"dod", "1.3.6"},
    {"internet", "1.3.6.1"},
    {"directory", "1.3.6.1.1"},
    {"mgmt", "1.3.6.1.2"},
    {"mib-2", "1.3.6.1.2.1"},
    {"experimental", "1.3.6.1.3"},
    {"private", "1.3.6.1.4"},
    {"enterprises", "1.3.6.1.4.1"},
    {"snmpV2", "1.3.6.1.6"},

    {"system", "1.3.6.1.2.1.1"},
    {"sysDescr", "1.3.6.1.2.1.1.1"},
    {"sysObjectID", "1.3.6.1.2.1.1.2"},
    {"sysUpTime", "1.3.6.1.2.1.1.3"},
    {"sysContact", "1.3.6.1.2.1.1.4"},
    {"sysName", "1.3.6.1.2.1.1.5"},
    {"sysLocation", "1.3.6.1.2.1.1.6"},
    {"sysServices", "1.3.6.1.2.1.1.7"},
    {"sysORLastChange", "1.3.6.1.2.1.1.8"},
    {"sysORTable", "1.3.6.1.2.1.1.9"},
    {"sysOREntry", "1.3.6.1.2.1.1.9.1"},
    {"sysORIndex", "1.3.6.1.2.1.1.9.1.1"},
    {"sysORID", "1.3.6.1.2.1.1.9.1.2"},
    {"sysORDescr", "1.3.6.1.2.1.1.9.1.3"},
    {"sysORUpTime", "1.3.6.1.2.1.1.9.1.4"},

    {"interfaces", "1.3.6.1.2.1.2"},
    {"ifNumber", "1.3.6.1.2.1.2.1"},
    {"ifTable", "1.3.6.1.2.1.2.2"},
    {"ifEntry", "1.3.6.1.2.1.2.2.1"},
    {"ifIndex", "1.3.6.1.2.1.2.2.1.1"},
    {"ifDescr", "1.3.6.1.2.1.2.2.1.2"},
    {"ifType", "1.3.6.1.2.1.2.2.1.3"},
    {"ifMtu", "1.3.6.1.2.1.2.2.1.4"},
    {"ifSpeed", "1.3.6.1.2.1.2.2.1.5"},
    {"ifPhysAddress", "1.3.6.1.2.1.2.2.1.6"},
    {"ifAdminStatus", "1.3.6.1.2.1.2.2.1.7"},
    {"ifOperStatus", "1.3.6.1.2.1.2.2.1.8"},
    {"ifLastChange", "1.3.6.1.2.1.2.2.1.9"},
    {"ifInOctets", "1.3.6.1.2.1.2.2.1.10"},
    {"ifInUcastPkts", "1.3.6.1.2.1.2.2.1.11"},
    {"ifInNUcastPkts", "1.3.6.1.2.1.2.2.1.12"},
    {"ifInDiscards", "1.3.6.1.2.1.2.2.1.13"},
    {"ifInErrors", "1.3.6.1.2.1.2.2.1.14"},
    {"ifInUnknownProtos", "1.3.6.1.2.1.2.2.1.15"},
    {"ifOutOctets", "1.3.6.1.2.1.2.2.1.16"},
    {"ifOutUcastPkts", "1.3.6.1.2.1.2.2.1.17"},
    {"ifOutNUcastPkts", "1.3.6.1.2.1.2.2.1.18"},
    {"ifOutDiscards", "1.3.6.1.2.1.2.2.1.19"},
    {"ifOutErrors", "1.3.6.1.2.1.2.2.1.20"},
    {"ifOutQLen", "1.3.6.1.2.1.2.2.1.21"},
    {"ifSpecific", "1.3.6.1.2.1.2.2.1.22"},

    {"at", "1.3.6.1.2.1.3"},
    {"ip", "1.3.6.1.2.1.4"},
    {"icmp", "1.3.6.1.2.1.5"},
    {"tcp", "1.3.6.1.2.1.6"},
    {"udp", "1.3.6.1.2.1.7"},
    {"egp", "1.3.6.1.2.1.8"},
    {"transmission", "1.3.6.1.2.1.10"},
    {"snmp", "1.3.6.1.2.1.11"},
};

// Number of entries in kNames. Every lookup below walks all of them in order.
const size_t kNameCount = sizeof kNames / sizeof kNames[0];

// The table's numbers as arcs, parsed once: every decoded OID is named through them.
const std::vector<Arcs> &knownArcs()
{
    // Built on the first call and kept for the program's life; C++11 makes that first
    // initialisation run once even when threads race. Entry i matches kNames[i], and parseDotted's
    // result is not checked.
    static const std::vector<Arcs> arcs = [] {
        std::vector<Arcs> all(kNameCount);
        for (size_t i = 0; i < kNameCount; ++i)
            parseDotted(kNames[i].oid, &all[i]);
        return all;
    }();
    return arcs;
}

}  // namespace

// Names are matched exactly and case-sensitively against the whole table. For example,
// "sysDescr.0" finds sysDescr and becomes 1.3.6.1.2.1.1.1.0, while "sys.0" matches nothing.
bool mibToArcs(const char *text, Arcs *arcs)
{
    // Cleared first, so a text that matches no name leaves no arcs behind.
    arcs->clear();
    if (text == nullptr || *text == '\0')
        return false;
    // A leading digit means numeric text, which parseDotted checks on its own. A leading '.' gives
    // a name length of 0, which no entry has, so it fails.
    if (*text >= '0' && *text <= '9')
        return parseDotted(text, arcs);
    // A name, alone or followed by instance arcs.
    size_t nameLen = strcspn(text, ".");
    for (size_t i = 0; i < kNameCount; ++i) {
        // The length test keeps a shorter prefix such as "if" from matching "ifIndex".
        if (strlen(kNames[i].name) != nameLen || memcmp(kNames[i].name, text, nameLen) != 0)
            continue;
        if (!parseDotted(kNames[i].oid, arcs))
            return false;
        if (text[nameLen] == '\0')
            return true;
        // The suffix keeps its leading '.', so the joined text is dotted again and parseDotted
        // checks the added arcs for digits, 32-bit range and encodability.
        std::string full = std::string(kNames[i].oid) + (text + nameLen);
        return parseDotted(full.c_str(), arcs);
    }
    return false;
}

// Renders the longest table prefix. For example, 1.3.6.1.2.1.2.2.1.10.3 passes org, mib-2, ifEntry
// and others, but ifInOctets has the most arcs (10), so the text is "ifInOctets.3".
std::string mibRender(const Arcs &arcs)
{
    // kNameCount is the "no match yet" value.
    size_t best = kNameCount;
    size_t bestLen = 0;
    const std::vector<Arcs> &table = knownArcs();
    for (size_t i = 0; i < kNameCount; ++i) {
        const Arcs &known = table[i];
        // Entries no longer than the best so far are skipped, so between two equal-length matches
        // the earlier one is kept. Entries longer than the OID cannot be its prefix.
        if (known.empty() || known.size() <= bestLen || known.size() > arcs.size())
            continue;
        if (!std::equal(known.begin(), known.end(), arcs.begin()))
            continue;
        best = i;
        bestLen = known.size();
    }
    // No prefix matches, for example for 1.2 or a lone 1, so the numeric text is returned.
    if (best == kNameCount)
        return dotted(arcs);
    std::string s = kNames[best].name;
    // Appends only the arcs past the name. An exact match such as 1.3.6.1.2.1.1.5 gives just
    // "sysName".
    appendArcs(s, arcs, bestLen);
    return s;
}

}  // namespace ber
