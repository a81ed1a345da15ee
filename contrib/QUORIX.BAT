@ECHO OFF
REM QUORIX.BAT RATE MINUTES USER ANSI: the door command of a DOS BBS in an emulator.
REM It starts the door as a host program (quorix.sh, with QUORIX_RESULT set in it) and
REM takes the door's exit code from the result file, since the emulator does not pass it
REM back: QUORIX holds it afterwards. RUN is the emulator's command for a host program:
REM UNIX in dosemu2, START in DOSBox-X. QRESULT is QUORIX_RESULT as DOS sees it.
SET RUN=UNIX
SET QRESULT=D:\DOOR\QRESULT.BAT
IF EXIST %QRESULT% DEL %QRESULT%
SET QUORIX=
%RUN% quorix.sh %1 %2 %3 %4
REM DOSBox-X reads the host directory again, so that it sees the new result file.
IF %RUN%==START RESCAN
IF EXIST %QRESULT% CALL %QRESULT%
SET RUN=
SET QRESULT=
IF "%QUORIX%"=="" GOTO NONE
IF "%QUORIX%"=="0" GOTO DONE
IF "%QUORIX%"=="12" GOTO GONE
ECHO Quorix ended with code %QUORIX%
GOTO DONE
:NONE
ECHO Quorix did not start: no result file
GOTO DONE
:GONE
REM the caller dropped carrier
:DONE
