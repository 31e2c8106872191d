// vxsvcaudit: compares the Windows services file with the service names the product needs.
// For every line of the use files that applies to this host it reports a name missing from
// the services file, a name there only with another protocol, and an entry whose port and
// protocol another entry uses as well.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vx/frame.h"
#include "vx/ini.h"
#include "vx/install.h"
#include "vx/linereader.h"
#include "vx/outlog.h"
#include "vx/services.h"
#include "vx/strings.h"
#include "vx/sysmsg.h"
#include "vx/trace.h"

// One line of the use file.
struct ServLstInfo {
    char os[9];
    char funcName[129];
    char component[129];
    char service[129];
    char port[13];
    char protocol[6];
    char special[2];
};

// One finding; kind is 1 name missing, 2 other protocol, 3 port and protocol shared.
struct ServErrorInfo {
    char name[129];
    char port[13];
    char protocol[6];
    int32_t kind;
};

int vxl_chkServicesFile(const RecList<ServicesInfo> *list, const char *name,
                        const char *protocol, int32_t *index);
int vxl_addServErrorInfo(RecList<ServErrorInfo> *list, const ServErrorInfo *rec);

// What vxl_chkServicesFile finds for a line; the last three are also the kinds of finding.
enum ServLookup { SERV_FOUND = 0, SERV_NO_NAME = 1, SERV_OTHER_PROTOCOL = 2, SERV_PORT_CLASH = 3 };

namespace {

const char F[] = "main";

// The texts of the kinds of finding, by ServLookup.
const char *const ServErrorText[] = {
    "",
    "サービス定義ファイルにサービス名が含まれていない",
    "プロトコルの定義が異なる",
    "ポート番号/プロトコルが他の定義と重複",
};

template <size_t N>
void copyField(char (&dst)[N], const char *src)
{
    snprintf(dst, N, "%s", src);
}

// Splits a use-file line into rec. A field longer than its room is refused rather than cut:
// a cut service name or protocol would be looked up as some other entry.
int splitServLine(const char *line, ServLstInfo *rec)
{
    struct Field {
        char *text;
        size_t room;
    };
    const Field fields[] = {
        {rec->os, sizeof rec->os},           {rec->funcName, sizeof rec->funcName},
        {rec->component, sizeof rec->component}, {rec->service, sizeof rec->service},
        {rec->port, sizeof rec->port},       {rec->protocol, sizeof rec->protocol},
        {rec->special, sizeof rec->special},
    };
    char *work = (char *)malloc(strlen(line) + 1);
    if (work == nullptr) {
        vxg_outTraceLog("メモリーの確保エラー", F);
        return VX_RC_MEMORY;
    }
    uint32_t pos = 0;
    int rc = VX_RC_OK;
    for (const Field &f : fields) {
        vxg_getDelimWord(&pos, work, line, ',');
        if (strlen(work) >= f.room) {
            vxg_outTraceLogEx(F, "ワードが指定バイトを超えているエラー[%d][%s]",
                              (int)(f.room - 1), work);
            rc = VX_RC_FORMAT;
            break;
        }
        memcpy(f.text, work, strlen(work) + 1);
    }
    free(work);
    return rc;
}

// The component rule with the remembered lookup. 0 with *installed set; -1 lookup failure.
int checkComponent(const char *component, char (&lastComp)[VX_COMPONENT_SIZE], int *lastResult,
                   int *installed)
{
    if (component[0] == '\0') {
        *installed = 1;
        return VX_RC_OK;
    }
    int r;
    if (strcmp(component, lastComp) == 0) {
        r = *lastResult;
    } else {
        r = vxl_chkInstallCmp_Sub(component);
        if (r != VX_RC_OK && r != VX_RC_NOCOMPONENT) {
            vxg_outTraceLog("コンポーネントのインストール状況取得エラー", F);
            vxg_outTraceLog(component, F);
            return VX_RC_NG;
        }
        copyField(lastComp, component);
        *lastResult = r;
    }
    if (r == VX_RC_NOCOMPONENT) {
        vxg_outTraceLog("コンポーネントがインストールされていない", F);
        vxg_outTraceLog(component, F);
        *installed = 0;
    } else {
        *installed = 1;
    }
    return VX_RC_OK;
}

// The special flag rule. 0 with *target set; -1 the flag is not a digit; -9993 the component
// lookup it needs ran short of memory.
int checkSpecial(const ServLstInfo *rec, const VxInstallInfo *info, int *target)
{
    if (vxg_chkDigit(rec->special) != 1) {
        vxg_outTraceLog("特殊判定フラグが数字以外エラー", F);
        return VX_RC_NG;
    }
    vxg_outTraceLogEx(F, "特殊な判定を行うフラグ[%s]", rec->special);
    int flag = rec->special[0] == '\0' ? 0 : rec->special[0] - '0';
    *target = 1;
    switch (flag) {
    case 0:
        vxg_outTraceLog("特殊判定なし", F);
        break;
    case 1:
        vxg_outTraceLogEx(F, "特殊判定[%s]", rec->service);
        if (info->VersionMJ <= 12) {
            vxg_outTraceLog("V12以前のためチェック対象外", F);
            *target = 0;
            break;
        }
        if (info->VersionMJ == 13 && info->VersionMI == 0) {
            int rc = vxl_chkInstallCmp_Sub("vxatm");
            // Short of memory the lookup has no answer: the line must not drop out unseen.
            if (rc == VX_RC_MEMORY)
                return VX_RC_MEMORY;
            if (rc != 0) {
                vxg_outTraceLog(
                    "V13.0で、コンポーネントvxatmがインストールされていないためチェック対象外", F);
                *target = 0;
            }
        }
        if (strcmp(info->InstallType, "CL") == 0) {
            vxg_outTraceLog(
                "V13.1で、インストール種別が、クライアントのためチェック対象外", F);
            *target = 0;
        }
        break;
    case 2:
        vxg_outTraceLogEx(F, "特殊判定[%s]", rec->service);
        if (strcmp(info->InstallType, "OMSV") != 0) {
            vxg_outTraceLog("インストール種別が、運用管理サーバ以外のためチェック対象外", F);
            *target = 0;
        }
        break;
    default:
        vxg_outTraceLogEx(F, "想定外だが特殊判定なし扱い[%s]", rec->service);
        break;
    }
    return VX_RC_OK;
}

int addFinding(RecList<ServErrorInfo> *errors, const char *name, const char *port,
               const char *protocol, int32_t kind)
{
    ServErrorInfo e;
    memset(&e, 0, sizeof e);
    copyField(e.name, name);
    copyField(e.port, port);
    copyField(e.protocol, protocol);
    e.kind = kind;
    if (vxl_addServErrorInfo(errors, &e) != 0) {
        vxg_outTraceLog("Servicesファイルエラー情報構造体エラー", F);
        return VX_RC_NG;
    }
    return VX_RC_OK;
}

// Looks one applicable line up and records what is wrong with it.
int checkLine(const ServLstInfo *rec, const RecList<ServicesInfo> *services,
              RecList<ServErrorInfo> *errors)
{
    int32_t index = -1;
    int r = vxl_chkServicesFile(services, rec->service, rec->protocol, &index);
    if (r == SERV_NO_NAME) {
        vxg_outTraceLogEx(F, "サービス定義ファイルにサービス名が含まれていない＞エラー[%d]",
                          SERV_NO_NAME);
        return addFinding(errors, rec->service, rec->port, rec->protocol, SERV_NO_NAME);
    }
    if (r == SERV_OTHER_PROTOCOL) {
        vxg_outTraceLogEx(F, "プロトコルの定義が異なる＞エラー[%d]", SERV_OTHER_PROTOCOL);
        return addFinding(errors, rec->service, rec->port, rec->protocol, SERV_OTHER_PROTOCOL);
    }
    vxg_outTraceLog("サービス定義ファイルに含まれている＞ＯＫ", F);
    const ServicesInfo *found = &services->items[index];
    int same = 0;
    for (int32_t i = 0; i < services->count; ++i) {
        const ServicesInfo *s = &services->items[i];
        if (vxg_cmpStri(s->port, found->port) != 0 ||
            vxg_cmpStri(s->protocol, found->protocol) != 0)
            continue;
        if (++same == 2) {
            vxg_outTraceLogEx(F, "ポート番号/プロトコル が他の定義と重複＞エラー[%d]",
                              SERV_PORT_CLASH);
            return addFinding(errors, found->name, found->port, found->protocol, SERV_PORT_CLASH);
        }
    }
    return VX_RC_OK;
}

// Reads every use file and checks the lines that apply.
int checkUseFiles(const VxInstallInfo *info, const RecList<ServicesInfo> *services,
                  RecList<ServErrorInfo> *errors)
{
    int32_t fileNum = 0;
    if (vxg_getFileNum(&fileNum) != 0) {
        vxg_outTraceLog("外部ファイル数取得エラー", F);
        return VX_RC_NG;
    }
    static char lastComp[VX_COMPONENT_SIZE];
    lastComp[0] = '\0';
    int lastResult = 0;
    ServLstInfo rec;
    memset(&rec, 0, sizeof rec);

    FILE *fp = nullptr;
    int rc = VX_RC_OK;
    for (int32_t i = 1; i <= fileNum && rc == VX_RC_OK; ++i) {
        if (fp != nullptr)
            fclose(fp);
        fp = nullptr;
        if (vxg_opnUseFile(i, &fp) != 0 || fp == nullptr) {
            vxg_outTraceLog("外部ファイルオープンエラー", F);
            rc = VX_RC_NG;
            break;
        }
        VxLineReader reader(fp, VX_LINE_USEFILE, F);
        for (char *line; vxg_getNextLine(&reader, &line) == VX_LINE_READ;) {
            if (splitServLine(line, &rec) != 0) {
                rc = VX_RC_NG;
                break;
            }
            if (vxg_cmpStri(rec.os, "Windows") != 0)
                continue;
            int installed = 0;
            if (checkComponent(rec.component, lastComp, &lastResult, &installed) != 0) {
                rc = VX_RC_NG;
                break;
            }
            int target = 0;
            if (checkSpecial(&rec, info, &target) != 0) {
                rc = VX_RC_NG;
                break;
            }
            vxg_outTraceLogEx(F, "＊コンポ名[%s] インストール状況[%d] 特殊判定[%d]",
                              rec.component, installed, target);
            if (installed != 1 || target != 1)
                continue;
            if (checkLine(&rec, services, errors) != 0) {
                rc = VX_RC_NG;
                break;
            }
        }
        if (reader.result == VX_RC_MEMORY)
            rc = VX_RC_NG;
    }
    if (fp != nullptr)
        fclose(fp);
    return rc;
}

int writeReport(const char *outLog, const char *servicesPath,
                const RecList<ServErrorInfo> *errors)
{
    // The console message follows the report.
    VxReport report(outLog);
    if (vxg_outOLGroup(&report, nullptr, "06001") != VX_RC_OK)
        return VX_RC_NG;
    if (vxg_outOLString(outLog, "Servicesファイル名：%s\n\n", servicesPath) != 0)
        return VX_RC_NG;
    if (vxg_outOLString(outLog, "%s",
                        "[サービス名],[ポート番号],[プロトコル],[エラー内容]\n") != 0)
        return VX_RC_NG;
    for (int32_t i = 0; i < errors->count; ++i) {
        const ServErrorInfo *e = &errors->items[i];
        vxg_outTraceLogEx(F, "[%d] %s %s/%s (%d)", (int)i, e->name, e->port, e->protocol,
                          (int)e->kind);
        if (vxg_outOLString(outLog, "%s,%s,%s,%s\n", e->name, e->port, e->protocol,
                            ServErrorText[e->kind]) != 0)
            return VX_RC_NG;
    }
    if (vxg_outOLString(outLog, "%s", "\n\n") != 0)
        return VX_RC_NG;
    if (vxg_outSysMessage("06002") != 0)
        return VX_RC_NG;
    return VX_RC_FINDINGS;
}

int svcWork(const char *outLog, VxInstallInfo *info)
{
    static char servicesPath[VX_SERVICES_PATH_SIZE];
    if (vxg_getServicesFilename(servicesPath) != 0) {
        vxg_outTraceLog("Servicesファイル名取得エラー", F);
        return VX_RC_NG;
    }
    if (vxg_outStartMessage("06001") != 0)
        return VX_RC_NG;

    RecList<ServicesInfo> services;
    RecList<ServErrorInfo> errors;
    int rc;
    if (vxg_getServicesFile(&services) != 0) {
        vxg_outTraceLog("Servicesファイル取得エラー", F);
        rc = VX_RC_NG;
    } else {
        rc = checkUseFiles(info, &services, &errors);
    }
    if (rc == VX_RC_OK) {
        vxg_outTraceLogEx(F, "＊Servicesエラー件数[%d]", (int)errors.count);
        if (errors.count == 0)
            rc = vxg_outSysMessage("06003") != 0 ? VX_RC_NG : VX_RC_OK;
        else
            rc = writeReport(outLog, servicesPath, &errors);
    }
    vxg_freeList(&errors);
    vxg_freeList(&services);
    return rc;
}

} // namespace

// SERV_FOUND (0) an entry has name with protocol (index of the first one stored);
// SERV_OTHER_PROTOCOL (2) name present, protocol not; SERV_NO_NAME (1) name absent. Both
// compared without regard to ASCII case.
int vxl_chkServicesFile(const RecList<ServicesInfo> *list, const char *name,
                        const char *protocol, int32_t *index)
{
    static const char F[] = "vxl_chkServicesFile";
    int result = SERV_NO_NAME;
    for (int32_t i = 0; i < list->count; ++i) {
        if (vxg_cmpStri(list->items[i].name, name) != 0)
            continue;
        vxg_outTraceLog("サービス名一致", F);
        result = SERV_OTHER_PROTOCOL;
        if (vxg_cmpStri(list->items[i].protocol, protocol) == 0) {
            vxg_outTraceLog("プロトコル一致", F);
            *index = i;
            return SERV_FOUND;
        }
    }
    return result;
}

// Appends a copy of the finding; the same problem found twice is reported twice.
int vxl_addServErrorInfo(RecList<ServErrorInfo> *list, const ServErrorInfo *rec)
{
    return vxg_appendRecord(list, rec, "vxl_addServErrorInfo");
}

int main(int argc, char **argv)
{
    return vxg_runProgram(argc, argv, nullptr, svcWork);
}
