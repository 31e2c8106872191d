// Windows version, product language, installation state and the registry value readers.
#include "vx/install.h"

#include <stdlib.h>
#include <string.h>

#include "vx/ini.h"
#include "vx/trace.h"

// Returns VX_RC_NG when the version can't be read, VX_RC_OLDOS for any major version up to 4, and
// VX_RC_WIN2000 only for exactly 5.0. Every other pair passes, so 5.1, 6.x and 10.0 all give
// VX_RC_OK.
int vxg_chkWinVer(void)
{
    static const char F[] = "vxg_chkWinVer";
    unsigned long major = 0;
    unsigned long minor = 0;
    long err = vxp_getWinVersion(&major, &minor);
    if (err != 0) {
        vxg_outTraceLogEx(F, "GetVersionExエラー[%ld]", err);
        return VX_RC_NG;
    }
    if (major <= 4) {
        vxg_outTraceLogEx(F, "Windows NT以下[%d]", (int)major);
        return VX_RC_OLDOS;
    }
    if (major == 5 && minor == 0) {
        vxg_outTraceLogEx(F, "Windows 2000以下[%d]", (int)minor);
        return VX_RC_WIN2000;
    }
    return VX_RC_OK;
}

// Gives 1 only for major version 6, whatever the minor. A read failure also gives 0, so a caller
// can't tell it from any other version, such as 5.1 or 10.0.
int vxg_isWindows6(const char *funcName)
{
    unsigned long major = 0;
    unsigned long minor = 0;
    long err = vxp_getWinVersion(&major, &minor);
    if (err != 0) {
        vxg_outTraceLogEx(funcName, "GetVersionExエラー[%ld]", err);
        return 0;
    }
    vxg_outTraceLogEx(funcName, "Windows dwMajorVersion[%d] dwMinorVersion[%d]", (int)major,
                      (int)minor);
    if (major != 6)
        return 0;
    vxg_outTraceLog("Windows 2008/Vista", funcName);
    return 1;
}

namespace {

// The size of name's data; "キー無しエラー" traced under F when there is no such value.
int regDataSize(VxpRegKey key, const char *name, const char *funcName, unsigned long *need)
{
    *need = 0;
    // Passing no data buffer asks only for the size. Any failure of this query is reported as
    // VX_RC_NOTFOUND, not just a missing value.
    if (vxp_regQueryValue(key, name, nullptr, nullptr, need) != 0) {
        vxg_outTraceLogEx(funcName, "キー無しエラー[%s]", name);
        return VX_RC_NOTFOUND;
    }
    return VX_RC_OK;
}

// name's data of need bytes into a new allocation (*data, freed by the caller), *got the
// bytes read. 0; -9993; -1 the data cannot be read (nothing allocated is left).
int regData(VxpRegKey key, const char *name, const char *funcName, unsigned long need,
            unsigned char **data, unsigned long *got)
{
    *data = (unsigned char *)malloc(need > 0 ? need : 1);
    // A zero-size value still gets a one-byte block, so the caller always has a non-null pointer
    // to free.
    if (*data == nullptr) {
        vxg_outTraceLog("メモリ確保エラー", funcName);
        return VX_RC_MEMORY;
    }
    *got = need;
    // A zero-size value is never queried. got goes in holding the buffer size and comes back
    // holding the bytes read.
    if (need > 0 && vxp_regQueryValue(key, name, nullptr, *data, got) != 0) {
        vxg_outTraceLog("値の読込エラー", funcName);
        free(*data);
        *data = nullptr;
        return VX_RC_NG;
    }
    if (need == 0)
        *got = 0;
    return VX_RC_OK;
}

}  // namespace

int vxg_readRegString(VxpRegKey key, const char *name, char *out, size_t size)
{
    static const char F[] = "vxg_readRegString";
    // Clearing first means every failure below leaves an empty string, as long as there is any
    // room.
    if (size > 0)
        out[0] = '\0';

    unsigned long need = 0;
    int rc = regDataSize(key, name, F, &need);
    if (rc != VX_RC_OK)
        return rc;
    // Refuses before allocating when the stored data alone can't fit; for example, need 10 against
    // size 8 fails here.
    if (need > size) {
        vxg_outTraceLogEx(F, "用意されたサイズが足りないエラー[%d>%d]", (int)need, (int)size);
        return VX_RC_NG;
    }

    unsigned char *data = nullptr;
    unsigned long got = 0;
    rc = regData(key, name, F, need, &data, &got);
    if (rc != VX_RC_OK)
        return rc;

    // Data stored without its terminator (or none at all) gets one, if the room allows.
    bool terminated = got > 0 && data[got - 1] == '\0';
    // Example: "ABCD\0" (got 5) needs room 5, and "ABCD" stored without a terminator (got 4) also
    // needs room 5. So either one fits a buffer of size 5.
    size_t room = terminated ? got : (size_t)got + 1;
    if (room > size) {
        vxg_outTraceLogEx(F, "用意されたサイズが足りないエラー[%d>%d]", (int)room, (int)size);
        free(data);
        return VX_RC_NG;
    }
    // Since room is at most size, the terminator written at out[got] stays inside the buffer.
    memcpy(out, data, got);
    if (!terminated)
        out[got] = '\0';
    free(data);
    return VX_RC_OK;
}

int vxg_readRegDWORD(VxpRegKey key, const char *name, uint32_t *value)
{
    static const char F[] = "vxg_readRegDWORD";
    unsigned long need = 0;
    int rc = regDataSize(key, name, F, &need);
    if (rc != VX_RC_OK)
        return rc;
    unsigned char *data = nullptr;
    unsigned long got = 0;
    rc = regData(key, name, F, need, &data, &got);
    if (rc != VX_RC_OK)
        return rc;
    uint32_t v = 0;
    // Builds the value least significant byte first, and anything past 4 bytes is ignored. Bytes
    // 01 02 give 0x0201, and empty data gives 0.
    for (unsigned long i = 0; i < got && i < 4; ++i)
        v |= (uint32_t)data[i] << (8 * i);
    *value = v;
    free(data);
    return VX_RC_OK;
}

int vxg_chkZEKTLanguage(void)
{
    static const char F[] = "vxg_chkZEKTLanguage";
    VxpRegKey key = nullptr;
    if (vxp_regOpen(VX_REG_VERSION_KEY, &key) != 0) {
        vxg_outTraceLogEx(F, "レジストリのオープン失敗[%s]", VX_REG_VERSION_KEY);
        return VX_RC_NG;
    }
    // The result stays VX_RC_NG unless the value reads and matches "ENGLISH" exactly, case
    // included. A failed read and any other language look the same to the caller.
    int result = VX_RC_NG;
    char language[VX_LANGUAGE_SIZE];
    if (vxg_readRegString(key, "HV Language", language, sizeof language) != 0)
        vxg_outTraceLog("値取得失敗", F);
    else if (strcmp(language, "ENGLISH") == 0)
        result = VX_RC_OK;
    // A failed close turns even a match into VX_RC_NG.
    if (vxp_regClose(key) != 0) {
        vxg_outTraceLog("レジストリのクローズ失敗", F);
        result = VX_RC_NG;
    }
    return result;
}

int vxl_getInstallInfo_Sub(VxInstallInfo *info)
{
    static const char F[] = "vxl_getInstallInfo_Sub";
    VxpRegKey key = nullptr;
    // When the version key can't be opened, the product is reported as not installed rather than
    // as an error.
    if (vxp_regOpen(VX_REG_VERSION_KEY, &key) != 0) {
        vxg_outTraceLogEx(F, "レジストリのオープン失敗（ZEKTがインストールされていないとする）[%s]",
                          VX_REG_VERSION_KEY);
        return VX_RC_NOTINSTALLED;
    }

    int result = VX_RC_OK;
    // The && stops at the first failed read, so fields read before it keep their values.
    bool ok = vxg_readRegDWORD(key, "HV MajorVersion", &info->MajorVersion) == 0 &&
              vxg_readRegDWORD(key, "HV MinorVersion", &info->MinorVersion) == 0 &&
              vxg_readRegDWORD(key, "HV MajorLevel", &info->MajorLevel) == 0;
    if (ok) {
        info->VersionMJ = info->MajorVersion;
        // Example for 13 and later: MajorLevel 23 gives VersionMI 2/10-1 = 1 and VersionML 3, and
        // 41 gives 3 and 1. A level of 0 gives 0 and 0.
        if (info->MajorVersion <= 12) {
            info->VersionMI = info->MinorVersion;
            info->VersionML = info->MajorLevel;
        } else {
            // From 13 on the level value carries minor + 1 in its tens and the level in its
            // units; a level of 1 to 9 wraps to all bits set, a minor no check knows.
            info->VersionMI = info->MajorLevel == 0 ? 0u : info->MajorLevel / 10u - 1u;
            info->VersionML = info->MajorLevel % 10u;
        }
        // These values are read only after all three version values were read, and any failure
        // marks the product not installed.
        ok = vxg_readRegString(key, "HV VLSuffix", info->VlSuffix, sizeof info->VlSuffix) == 0 &&
             vxg_readRegString(key, "HV InstallType2", info->InstallType,
                               sizeof info->InstallType) == 0 &&
             vxg_readRegDWORD(key, "HV Type", &info->Type) == 0 &&
             vxg_readRegString(key, "HV PathName", info->Path, sizeof info->Path) == 0;
    }
    if (!ok) {
        vxg_outTraceLog("キーの取得失敗（ZEKTがインストールされていないとする）", F);
        result = VX_RC_NOTINSTALLED;
    }
    // A close failure overrides both VX_RC_OK and VX_RC_NOTINSTALLED with VX_RC_NG.
    if (vxp_regClose(key) != 0) {
        vxg_outTraceLog("レジストリのクローズエラー", F);
        result = VX_RC_NG;
    }
    return result;
}

int vxg_getInstallInfo(VxInstallInfo *info)
{
    static const char F[] = "vxg_getInstallInfo";
    // Zeroed first, so every field that is not read afterwards stays 0 or an empty string.
    memset(info, 0, sizeof *info);
    if (vxg_getZEKTFlg(info) != 0) {
        vxg_outTraceLog("実行形式（ZEKTフラグ）設定エラー", F);
        return VX_RC_NG;
    }
    // Any run mode other than 1 ends here with VX_RC_OK, without reading the registry.
    if (info->RunMode != 1)
        return VX_RC_OK;

    int rc = vxl_getInstallInfo_Sub(info);
    if (rc != 0) {
        vxg_outTraceLog("ZEKT情報取得エラー", F);
        return rc;
    }
    vxg_outTraceLogEx(F, "MajorVersion[%d]", (int)info->MajorVersion);
    vxg_outTraceLogEx(F, "MinorVersion[%d]", (int)info->MinorVersion);
    vxg_outTraceLogEx(F, "MajorLevel  [%d]", (int)info->MajorLevel);
    vxg_outTraceLogEx(F, "VersionMJ   [%d]", (int)info->VersionMJ);
    vxg_outTraceLogEx(F, "VersionMI   [%d]", (int)info->VersionMI);
    vxg_outTraceLogEx(F, "VersionML   [%d]", (int)info->VersionML);
    vxg_outTraceLogEx(F, "VlSuffix    [%s]", info->VlSuffix);
    vxg_outTraceLogEx(F, "InstallType [%s]", info->InstallType);
    vxg_outTraceLogEx(F, "Type        [%d]", (int)info->Type);
    vxg_outTraceLogEx(F, "Path        [%s]", info->Path);
    vxg_outTraceLogEx(F, "Code        [%s]", info->Code);
    // VersionMJ is MajorVersion, so only major version 11 and later are accepted. This check comes
    // after all values have been traced.
    if (info->VersionMJ < 11) {
        vxg_outTraceLog("ZEKTのバージョンが対象外", F);
        return VX_RC_VERSION;
    }
    return VX_RC_OK;
}

int vxl_chkInstallCmp_Sub(const char *name)
{
    static const char F[] = "vxl_chkInstallCmp_Sub";
    VxpRegKey key = nullptr;
    if (vxp_regOpen(VX_REG_COMPONENT_KEY, &key) != 0) {
        vxg_outTraceLogEx(F, "レジストリのオープンエラー[%s]", VX_REG_COMPONENT_KEY);
        return VX_RC_NG;
    }
    int result;
    char *date = (char *)malloc(VX_COMPONENT_SIZE);
    // When the buffer can't be allocated, no read is tried; free(nullptr) below is harmless.
    int rc = date == nullptr ? VX_RC_MEMORY : vxg_readRegString(key, name, date, VX_COMPONENT_SIZE);
    // regDataSize reports any size-query failure as VX_RC_NOTFOUND, so every such failure reads as
    // an absent component.
    if (rc == VX_RC_NOTFOUND) {
        vxg_outTraceLog("コンポキーが存在しない", F);
        result = VX_RC_NOCOMPONENT;
    } else if (rc != 0) {
        vxg_outTraceLog("キー値取得エラー", F);
        // A memory failure is told apart, so that no caller takes the component for absent.
        result = rc == VX_RC_MEMORY ? VX_RC_MEMORY : VX_RC_NG;
    } else if (date[0] == '\0') {
        vxg_outTraceLog("日付が存在しない", F);
        result = VX_RC_NOCOMPONENT;
    } else {
        result = VX_RC_OK;
    }
    free(date);
    // A close failure turns every result, VX_RC_OK included, into VX_RC_NG.
    if (vxp_regClose(key) != 0) {
        vxg_outTraceLog("レジストリのクローズエラー", F);
        result = VX_RC_NG;
    }
    return result;
}
