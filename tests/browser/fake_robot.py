"""A robot on loopback that answers the status questions with the values a test gives it and
leaves the others unanswered, for what roxu-sim does not do (a low battery, a silent value).
"""
import socket
import threading


class FakeRobot:
    def __init__(self, address, values, port=21002):
        """values: variable name -> text of its value; a variable not named gets no answer."""
        self.values = dict(values)
        self.received = []
        self._server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._server.bind((address, port))
        self._server.listen(1)
        self._server.settimeout(0.5)
        self._running = True
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while self._running:
            try:
                connection, _ = self._server.accept()
            except OSError:
                continue
            connection.settimeout(0.5)
            data = b""
            while self._running:
                try:
                    chunk = connection.recv(4096)
                except socket.timeout:
                    continue
                except OSError:
                    break
                if not chunk:
                    break
                data += chunk
                while b"\0" in data:
                    message, data = data.split(b"\0", 1)
                    self._answer(connection, message.decode("latin-1"))
            connection.close()

    def _answer(self, connection, message):
        self.received.append(message)
        if message.startswith("PRINT:%d:"):
            value = self.values.get(message[len("PRINT:%d:"):])
            if value is not None:
                connection.sendall(message.encode() + b"\0" + value.encode() + b"\0")
        else:
            connection.sendall(b"OK\0")

    def stop(self):
        self._running = False
        self._thread.join(5)
        self._server.close()
