# Starts Orca for a test: its debug log is written line by line (stock Orca
# buffers it), so that the test reads each utterance as it is spoken. Without
# Orca's single-instance check and under another process name: the test's
# Orca neither ends nor blocks the Orca of anyone else on the machine.
# Usage: python3 orca_launcher.py DEBUG_FILE
import sys

debug_path = sys.argv[1]
sys.argv = [sys.argv[0]]

from orca import debug

debug.debugLevel = debug.LEVEL_INFO
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(debug_path, "w", buffering=1)

from orca import orca

manager = orca.getSettingsManager()
manager.activate(None, {})
sys.path.insert(0, manager.getPrefsDir())
sys.exit(orca.main())
