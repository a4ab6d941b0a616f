#!/usr/bin/env bash
# plughost's exit statuses by name, for the scripts and the shell tests:
# source it. plughost.exe gives the first six; a run ended by a signal gives
# 128 and the signal's number, as a shell reports a program the signal ended.
status_done=0
status_usage=1               # wrong usage, or a plan that would lose a picture
status_bad_picture=2         # a picture that cannot be read, or a rectangle not inside it
status_bad_plugin=3          # a plug-in that cannot be loaded, misbehaves or crashes
status_write_failed=4        # an output that cannot be written
status_settings_not_saved=5  # the settings could not be saved to the store
status_hung_up=129           # SIGHUP: the terminal was closed
status_interrupted=130       # SIGINT: Ctrl+C
status_terminated=143        # SIGTERM
