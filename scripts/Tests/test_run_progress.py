"""`make run`'s terminal: the whole log goes to the file, the terminal gets the scenes, the score
lines and what the run wrote, and the player's exit code is the command's."""
import io, os, signal, struct, subprocess, sys, tempfile, textwrap, time, types, unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "run-progress.py")


def load_script():
    module = types.ModuleType("run_progress")
    module.__file__ = SCRIPT
    with open(SCRIPT) as f:
        exec(compile(f.read(), SCRIPT, "exec"), module.__dict__)
    return module


run_progress = load_script()

# A stretch of a session's log as the engine writes it: a logged message with its stack and
# trailer, the blank lines around an unload, a scene line and a level's score block.
LOG = textwrap.dedent("""\
    Built from 'x' branch, Version 'y', Build type 'Release', Scripting Backend 'z'
    Input script: scene 'MainMenu' active at frame 32

    Unloading 3 unused Assets to reduce memory usage. Loaded Objects now: 618.
    Sample: player at (0.000, 0.765) grounded 1 wall 0 rope 0 portal 0
    VexalEngine.Debug:Log (Object)
    \x20
    (Filename: ./Runtime/Export/Debug.bindings Line: 45)

    Collect score: 1499
    VexalEngine.Debug:Log (Object)
    \x20
    (Filename: ./Runtime/Export/Debug.bindings Line: 45)

    Death score: 800
    Time score: 2474
    Total score: 4773
    Service Foo: absent
    """)


def wav(rate, channels, frames, extra_chunk=b""):
    """A float WAV laid out by hand: RIFF, a 16-byte "fmt " of format 3, an optional chunk, then "data"."""
    block = channels * 4
    fmt = b"fmt " + struct.pack("<IHHIIHH", 16, 3, channels, rate, rate * block, block, 32)
    data = b"data" + struct.pack("<I", frames * block) + bytes(frames * block)
    body = b"WAVE" + fmt + extra_chunk + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


class RunProgressTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.dir = self.folder.name
        self.log = os.path.join(self.dir, "player.log")

    def run_command(self, *switches, lines=LOG, code=0):
        """Runs a stand-in player that prints the lines to standard error and exits with the code."""
        source = os.path.join(self.dir, "log.txt")
        with open(source, "w") as f:
            f.write(lines)
        player = [sys.executable, "-c", f"import sys; sys.stderr.write(open({source!r}).read()); sys.exit({code})"]
        out = io.StringIO()
        result = run_progress.main(["--log", self.log, *switches, "--", *player], out=out)
        return result, out.getvalue()

    def test_the_terminal_gets_the_scenes_and_scores_and_the_log_file_gets_everything(self):
        code, shown = self.run_command()
        self.assertEqual(code, 0)
        self.assertEqual(shown.splitlines(), [
            "Input script: scene 'MainMenu' active at frame 32",
            "Collect score: 1499", "Death score: 800", "Time score: 2474", "Total score: 4773",
            "Full log: " + self.log])
        with open(self.log) as f:
            self.assertEqual(f.read(), LOG)

    def test_verbose_shows_every_line_of_the_log(self):
        code, shown = self.run_command("--verbose")
        self.assertEqual(code, 0)
        self.assertEqual(shown, LOG + "Full log: " + self.log + "\n")

    def test_a_failed_run_keeps_its_exit_code_and_shows_the_log_s_last_lines(self):
        lines = "".join(f"line {i}\n" for i in range(30)) + "engine intialization failed\n"
        code, shown = self.run_command(lines=lines, code=3)
        self.assertEqual(code, 3)
        shown = shown.splitlines()
        self.assertEqual(shown[0], "The run failed (exit code 3); the log's last lines:")
        self.assertEqual(shown[1:-1], [f"line {i}" for i in range(11, 30)] + ["engine intialization failed"])
        self.assertEqual(shown[-1], "Full log: " + self.log)

    def test_an_interrupt_reaches_the_player_once_and_its_last_lines_reach_the_log(self):
        # A player that ends on its first interrupt after a few last lines, as the real one ends
        # through its life cycle; a second interrupt would show in its count.
        player = textwrap.dedent("""\
            import signal, sys, time
            count = 0
            def on_interrupt(signum, frame):
                global count
                count += 1
            signal.signal(signal.SIGINT, on_interrupt)
            sys.stderr.write("ready\\n"); sys.stderr.flush()
            deadline = time.monotonic() + 60
            while count == 0 and time.monotonic() < deadline:
                signal.pause() if hasattr(signal, "pause") else time.sleep(0.01)
            time.sleep(0.2)  # a second interrupt from the terminal would land here
            for i in range(3):
                sys.stderr.write(f"last line {i}\\n")
            sys.stderr.write(f"interrupts {count}\\n")
            sys.exit(5)
            """)
        source = os.path.join(self.dir, "player.py")
        with open(source, "w") as f:
            f.write(player)
        # Its own session, so the interrupt sent to its group is the terminal's Ctrl+C to the
        # foreground group, and reaches nothing of the test's.
        progress = subprocess.Popen([sys.executable, SCRIPT, "--log", self.log, "--verbose", "--", sys.executable, source],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
        self.addCleanup(lambda: progress.poll() is None and progress.kill())
        self.assertEqual(progress.stdout.readline(), "ready\n")  # the player's own deadline bounds the read
        os.killpg(progress.pid, signal.SIGINT)
        shown, errors = progress.communicate(timeout=60)
        self.assertEqual(progress.returncode, 5, errors)
        self.assertNotIn("Traceback", shown + errors)
        with open(self.log) as f:
            self.assertEqual(f.read().splitlines(), ["ready", "last line 0", "last line 1", "last line 2", "interrupts 1"])
        self.assertIn("interrupts 1\n", shown)

    def test_a_played_run_s_scenes_and_a_missing_sound_device_reach_the_terminal(self):
        lines = "Audio device: none (no sound output); the sound is silent\nScene 'Boot' active at frame 0\nScene '' is no line of ours\n"
        code, shown = self.run_command(lines=lines)
        self.assertEqual(code, 0)
        self.assertEqual(shown.splitlines(), ["Audio device: none (no sound output); the sound is silent", "Scene 'Boot' active at frame 0",
                                              "Full log: " + self.log])

    def test_the_summary_names_the_frames_the_sound_and_the_saves(self):
        frames, saves, audio = os.path.join(self.dir, "frames"), os.path.join(self.dir, "saves"), os.path.join(self.dir, "s.wav")
        os.makedirs(frames)
        os.makedirs(saves)
        for name in ("menu.png", "level01-start.png", "notes.txt"):
            open(os.path.join(frames, name), "w").close()
        for name in ("settings.sav", "level01.sav"):
            open(os.path.join(saves, name), "w").close()
        with open(audio, "wb") as f:
            f.write(wav(rate=4, channels=2, frames=10))  # 10 frames at 4 Hz: 2.5 s
        code, shown = self.run_command("--frames", frames, "--audio", audio, "--saves", saves, lines="")
        self.assertEqual(code, 0)
        self.assertEqual(shown.splitlines(), [
            f"Frames (2) in {frames}: level01-start menu",
            f"Sound: {audio} (2.5 s)",
            f"Saves in {saves}: level01.sav settings.sav",
            "Full log: " + self.log])

    def test_the_sound_s_length_is_read_past_other_chunks_and_refused_when_malformed(self):
        path = os.path.join(self.dir, "s.wav")
        cases = [
            (wav(8, 1, 12), 1.5),
            (wav(8, 1, 12, extra_chunk=b"LIST" + struct.pack("<I", 3) + b"abc\x00"), 1.5),  # odd size, padded
            (b"RIFF\x00\x00\x00\x00WAVX", None),
            (b"", None),
        ]
        for data, seconds in cases:
            with open(path, "wb") as f:
                f.write(data)
            self.assertEqual(run_progress.wav_seconds(path), seconds, data[:40])
        self.assertIsNone(run_progress.wav_seconds(os.path.join(self.dir, "missing.wav")))


if __name__ == "__main__":
    unittest.main()
