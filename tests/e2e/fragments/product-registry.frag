# The host's registry with the product installed: its installation state under
# HKEY_LOCAL_MACHINE\SOFTWARE\Tavrino\Ostrelin\CurrentVersion. The version is given as the
# two hex digits of each dword; the include's lines follow the block (a blank line first, then
# further keys).
<vars>
major-version  HV MajorVersion (0d: 13)
minor-version  HV MinorVersion
major-level    HV MajorLevel
install-type   HV InstallType2 (OMSV, SMSV, JBSV, CL, CLNT, ...)
body           the include's lines, after the block
</vars>
<file name="host/registry.reg">
REGEDIT4

[HKEY_LOCAL_MACHINE\SOFTWARE\Tavrino\Ostrelin\CurrentVersion]
"HV Language"="JAPANESE"
"HV MajorVersion"=dword:000000%{major-version}
"HV MinorVersion"=dword:000000%{minor-version}
"HV MajorLevel"=dword:000000%{major-level}
"HV VLSuffix"=""
"HV InstallType2"="%{install-type}"
"HV Type"=dword:00000001
"HV PathName"="C:\\Ostrelin"
%{body}
</file>
