# Writes the example table and program as CP437 with CR LF line ends:
#   python3 tests/compiler/write_examples.py examples
import sys
table = """\
; ROVA.TAB - Makrotabelle für den ROVA-Beispielrechner
;
; Jede Zeile: der Befehlsname, dann seine Schablone aus Token zu zwei
; Zeichen, dann nach ";" ein Kommentar. Trenner sind Leerzeichen, keine
; Tabulatoren. Hex-Token werden Codebytes; Token über FF berechnen sie:
; XX Wert, RR Register (20+n), HS/JS Schleife, JZ/JE Vorwärtssprung,
; PD/SO Unterprogramm, PR Aufruf, HX Bytefolge, HA/HI/TI die Vektoren.
;
LADE          23 XX        ; Akku := Wert (5, 0FH, 101B)
AUS           5A XX        ; Akku an den Port ausgeben
EIN           5B XX        ; Akku := Port
WARTE         31 XX        ; Wert mal 10 ms warten
LINKS         1C           ; Akku eine Stelle nach links schieben
MERKE         4A RR        ; Register Rn := Akku (n = 0 bis 15)
HOLE          4B RR        ; Akku := Register Rn
ZAEHLE        5C RR        ; Rn := Rn - 1, setzt das Nullflag
SCHLEIFE      HS           ; Anfang einer Schleife
WIEDERHOLE    JS           ; zurück zum Anfang der Schleife
WENNNULL      7B 00 00 JZ  ; bei Null vorwärts zum nächsten WEITER
SPRINGE       00 00 JZ     ; immer vorwärts zum nächsten WEITER
WEITER        JE           ; Sprungziel; in einer Schleife ihr Ende
UNTERPROGRAMM PD           ; Unterprogramm, der Name ist das Argument
ZURUECK       60 SO        ; Rücksprung, Ende des Unterprogramms
RUFE          PR           ; Unterprogramm ohne Parameter aufrufen
DATEN         HX           ; Bytefolge, z.B. 01,02,FF
START         HA           ; der Startvektor zeigt hierher
INTERRUPT     HI           ; der Interruptvektor zeigt hierher
TAKT          TI           ; der Taktvektor zeigt hierher
ENDE          76           ; anhalten
"""
demo = """\
; DEMO.ROV  Lauflicht an Port 1
; (rovac DEMO.ROV schreibt DEMO.BIN)

start               ; Startvektor
springe             ; zu WEITER

unterprogramm zeige ; Akku an Port 1
  aus 1
  warte 20          ; 200 ms
zurueck

weiter
  lade 8
  merke 1           ; R1: 8 Runden
  lade 1            ; Lampe 0 an
schleife
  rufe zeige        ; Akku zeigen
  links             ; nächste Lampe
  zaehle 1
  wennnull          ; nach 8 Runden
  wiederhole
weiter
  zeige 0           ; alle Lampen aus
  ende
"""
for name, text in (("ROVA.TAB", table), ("DEMO.ROV", demo)):
    assert "\t" not in text
    if name == "DEMO.ROV":
        assert max(len(l) for l in text.splitlines()) <= 39
    data = text.replace("\n", "\r\n").encode("cp437")
    open(sys.argv[1] + "/" + name, "wb").write(data)
