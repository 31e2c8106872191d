# The suite INI of a case that runs one program by itself: the run mode, no sub-commands, and
# the program's own section. The include's lines follow FileNumber: its useFile keys and the
# use files' sections.
<vars>
zekt         ZEKT of [RunMode]: YES, the product is installed and its state is read
program      the section of the program the case runs
comment      its Comment, the name of the check in the program's messages
file-number  its FileNumber
body         the include's lines, after FileNumber
</vars>
<file name="root/sys/vxaudit_WIN.ini">
[RunMode]
ZEKT=%{zekt}
[CmdList]
CmdNumber=0
[%{program}]
Comment=%{comment}
FileNumber=%{file-number}
%{body}
</file>
