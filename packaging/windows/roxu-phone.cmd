@echo off
rem ROXU on your phone: roxu serve on every interface of this computer, for the robot the
rem panel remembered, or for one whose address is asked for when none is remembered yet.
rem The console stays open with the page's address until Ctrl-C ends the server.
title ROXU on your phone
cd /d "%~dp0"
set robot=
for /f "delims=" %%a in ('roxu.exe remember 2^>nul') do set robot=%%a
if defined robot goto serve
:ask
set /p robot=The robot's address, four numbers joined by dots: 
if not defined robot goto ask
:serve
echo The robot at %robot%. Open the address below on a phone on this computer's network;
echo the key after # lets it drive, so give it only to those who may. Ctrl-C ends.
echo.
roxu.exe -a %robot% serve --listen 0.0.0.0:21080
pause
