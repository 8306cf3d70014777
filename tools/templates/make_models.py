#!/usr/bin/python3
"""Writes the eight RTF document models of Focuvia into resources/files/models.

    /usr/bin/python3 tools/templates/make_models.py [OUTPUT_FOLDER]

The models are the initial forms the program writes into a data folder; the office may
edit its copies there. Bracketed words are the placeholders the program fills; a
placeholder typed in upper case (longer than "[NR]") receives its value in upper case.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rtfgen import Doc  # noqa: E402

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "files", "models")

LEGAL = ("Legii nr. 226/2021 privind stabilirea măsurilor de protecţie socială pentru consumatorul "
         "vulnerabil de energie, cu modificările şi completările ulterioare")
NORME = ("Normelor metodologice de aplicare a prevederilor Legii nr. 226/2021, aprobate prin "
         "H.G. nr. 1073/2021")
CODADM = ("În temeiul art. 155 alin. (1) lit. d) şi alin. (5) lit. a) şi al art. 196 alin. (1) lit. b) "
          "din O.U.G. nr. 57/2019 privind Codul administrativ, cu modificările şi completările ulterioare,")


def disposition_head(d, judet, loc, title_nr, subject):
    d.p("**R O M Â N I A**", "l", after=0)
    d.p("**JUDEŢUL " + judet + "  -  " + loc + "**", "l", after=0)
    d.p("**P R I M A R**", "l", after=240)
    d.p("**DISPOZIŢIA nr. " + title_nr + "**", "c", size=28, after=60)
    d.p(subject, "c", after=240)


def signatures(d, primar="[PRIMAR]", secretar="[SECRETAR]"):
    d.tabbed("**PRIMAR,**", "**Contrasemnează pentru legalitate,**", before=360)
    d.tabbed("", "**SECRETAR GENERAL,**")
    d.tabbed(primar, secretar, before=120)


def stabilire():
    d = Doc("Dispozitie de stabilire")
    disposition_head(d, "[JUDET]", "[LOC]", "[NR] / [DATA]",
                     "privind acordarea ajutorului pentru încălzirea locuinţei şi a suplimentului pentru energie "
                     "[dlui] [Nume], cu domiciliul în [Domiciliu]")
    d.p("Primarul [LocArt][Loc], judeţul [Judet],", first=567)
    d.p("Având în vedere cererea şi declaraţia pe propria răspundere nr. [NrCerere] din [DataCerere], "
        "înregistrată la Primăria [LOCART][LOC];", first=567)
    d.p("Ţinând seama de prevederile " + LEGAL + ", şi ale " + NORME + ";", first=567)
    d.p("Văzând referatul compartimentului de asistenţă socială prin care se propune acordarea dreptului;",
        first=567)
    d.p(CODADM, first=567, after=120)
    d.p("**D I S P U N:**", "c", before=60, after=120)
    d.p("**Art. 1.** Începând cu data de [Data01] se stabileşte dreptul [dlui] [Nume], CNP [CNP], la:",
        first=567)
    d.p("[CuAjut]  ajutor pentru încălzirea locuinţei în cuantum de **[Suma] lei/lună**, pe o perioadă "
        "de [Perioada] luni;", indent=850)
    d.p("[SL]  supliment pentru combustibili solizi şi/sau petrolieri: [SumaL] lei/lună;", indent=850)
    d.p("[SG]  supliment pentru gaze naturale: [SumaG] lei/lună;", indent=850)
    d.p("[SE]  supliment pentru energie electrică: [SumaE] lei/lună;", indent=850)
    d.p("[ST]  supliment pentru energie termică: [SumaT] lei/lună.", indent=850)
    d.p("**Art. 2.** Titularul are obligaţia să comunice primăriei, în scris, orice modificare a "
        "componenţei familiei, a veniturilor sau a sursei de încălzire, în termenul prevăzut de "
        "Legea nr. 226/2021; sumele încasate necuvenit se recuperează potrivit legii.", first=567)
    d.p("**Art. 3.** Prezenta dispoziţie poate fi contestată în condiţiile Legii contenciosului "
        "administrativ nr. 554/2004, cu modificările şi completările ulterioare.", first=567)
    d.p("**Art. 4.** Compartimentul de asistenţă socială al Primăriei [LocArt][Loc] duce la îndeplinire "
        "prezenta dispoziţie, care se comunică titularului, Agenţiei Judeţene pentru Plăţi şi Inspecţie "
        "Socială [Judet] şi Instituţiei Prefectului - judeţul [Judet].", first=567)
    signatures(d)
    return d.text()


def modificare():
    d = Doc("Dispozitie de modificare")
    disposition_head(d, "[JUDET]", "[TipLoc] [LOC]", "[NR] / [DATA]",
                     "privind modificarea cuantumului ajutorului pentru încălzirea locuinţei acordat "
                     "[dlui] [Nume], cu domiciliul în [Domiciliu]")
    d.p("Primarul [LocArt][Loc], judeţul [Judet],", first=567)
    d.p("Având în vedere cererea şi declaraţia pe propria răspundere nr. [NrCerere] din [DataCerere], "
        "înregistrată la Primăria [LocArt][Loc], prin care titularul comunică modificări ale "
        "componenţei familiei sau ale veniturilor;", first=567)
    d.p("Ţinând seama de prevederile " + LEGAL + ", şi ale " + NORME + ";", first=567)
    d.p("Văzând referatul compartimentului de asistenţă socială al Primăriei [LOCART][LOC];", first=567)
    d.p(CODADM, first=567, after=120)
    d.p("**D I S P U N:**", "c", before=60, after=120)
    d.p("**Art. 1.** Începând cu data de [Data01] se modifică ajutorul pentru încălzirea locuinţei "
        "acordat [dlui] [Nume], CNP [CNP], care va fi în cuantum de **[SUMA] lei/lună**.", first=567)
    d.p("**Art. 2.** Celelalte prevederi ale dispoziţiei de stabilire a dreptului rămân neschimbate. "
        "Titularul are obligaţia să comunice orice nouă modificare în termenul prevăzut de "
        "Legea nr. 226/2021.", first=567)
    d.p("**Art. 3.** Prezenta dispoziţie poate fi contestată în condiţiile Legii contenciosului "
        "administrativ nr. 554/2004, cu modificările şi completările ulterioare.", first=567)
    d.p("**Art. 4.** Compartimentul de asistenţă socială duce la îndeplinire prezenta dispoziţie, care "
        "se comunică titularului, Agenţiei Judeţene pentru Plăţi şi Inspecţie Socială [Judet] şi "
        "Instituţiei Prefectului - judeţul [Judet].", first=567)
    signatures(d)
    return d.text()


def incetare_respingere(kind):
    cease = kind == "incetare"
    d = Doc("Dispozitie de incetare" if cease else "Dispozitie de respingere")
    subject = ("privind încetarea dreptului la ajutorul pentru încălzirea locuinţei şi/sau la suplimentul "
               "pentru energie al [Dlui] [NUME]" if cease else
               "privind respingerea cererii pentru acordarea ajutorului pentru încălzirea locuinţei şi/sau "
               "a suplimentului pentru energie formulate de [Dlui] [NUME]")
    d.p("**R O M Â N I A**", "l", after=0)
    d.p("**JUDEŢUL [JUDET]  -  [TIPLOC] [LOC]**", "l", after=0)
    d.p("**P R I M A R**", "l", after=240)
    d.p("**DISPOZIŢIA nr. [NR] / [DATA]**", "c", size=28, after=60)
    d.p(subject, "c", after=240)
    d.p("Primarul [LocArt][Loc], judeţul [Judet],", first=567)
    d.p("Având în vedere cererea şi declaraţia pe propria răspundere nr. [NRCERERE] din [DATACERERE], "
        "depusă la Primăria [LOCART][LOC] de [Dlui] [NUME], cu domiciliul în [Domiciliu], CNP [CNP];",
        first=567)
    d.p("Ţinând seama de prevederile " + LEGAL + ", şi ale " + NORME + ";", first=567)
    d.p("Văzând referatul compartimentului de asistenţă socială, din care rezultă că " +
        ("nu mai sunt îndeplinite condiţiile de acordare a dreptului;" if cease else
         "nu sunt îndeplinite condiţiile de acordare a dreptului;"), first=567)
    d.p(CODADM, first=567, after=120)
    d.p("**D I S P U N:**", "c", before=60, after=120)
    if cease:
        d.p("**Art. 1.** Începând cu data de [Data] încetează dreptul [dlui] [Nume] la ajutorul pentru "
            "încălzirea locuinţei şi/sau la suplimentul pentru energie.", first=567)
    else:
        d.p("**Art. 1.** Se respinge cererea [dlui] [Nume] pentru acordarea ajutorului pentru încălzirea "
            "locuinţei şi/sau a suplimentului pentru energie.", first=567)
    d.p("**Art. 2.** Motivul " + ("încetării" if cease else "respingerii") + ": [Motiv].", first=567)
    d.p("**Art. 3.** Prezenta dispoziţie poate fi contestată în condiţiile Legii contenciosului "
        "administrativ nr. 554/2004, cu modificările şi completările ulterioare.", first=567)
    d.p("**Art. 4.** Compartimentul de asistenţă socială duce la îndeplinire prezenta dispoziţie, care "
        "se comunică persoanei în cauză, Agenţiei Judeţene pentru Plăţi şi Inspecţie Socială [Judet] şi "
        "Instituţiei Prefectului - judeţul [Judet].", first=567)
    d.p("[tiploc] [Loc], [DATA]", "l", before=240)
    signatures(d)
    return d.text()


def referat():
    d = Doc("Referat")
    d.p("**ROMÂNIA - JUDEŢUL [JUDET]**", "l", after=0)
    d.p("**Primăria [LOCALIT]**", "l", after=0)
    d.p("Compartimentul de asistenţă socială", "l", after=0)
    d.p("Nr. [NRCERERE] din [DATACERERE]", "l", after=360)
    d.p("**R E F E R A T**", "c", size=28, after=60)
    d.p("privind acordarea ajutorului pentru încălzirea locuinţei şi a suplimentului pentru energie",
        "c", after=240)
    d.p("Prin cererea şi declaraţia pe propria răspundere nr. [NRCERERE] din [DATACERERE] s-a solicitat "
        "acordarea ajutorului pentru încălzirea locuinţei şi/sau a suplimentului pentru energie, în temeiul "
        "Legii nr. 226/2021 şi al Normelor metodologice aprobate prin H.G. nr. 1073/2021.", first=567)
    d.p("În urma verificării documentelor depuse şi a datelor din evidenţele primăriei, constatăm că "
        "familia îndeplineşte condiţiile legale şi propunem ca [dlui][NUME], CNP [CNP], cu domiciliul în "
        "[Domiciliu], să i se acorde ajutorul pentru încălzirea locuinţei în cuantum de **[SUMA] lei/lună**, "
        "în total **[TOTAL] lei** pentru sezonul rece, precum şi următoarele suplimente lunare:",
        first=567, after=120)
    d.table([5600, 2200], [
        ["Supliment pentru energie", "Lei / lună"],
        ["Combustibili solizi şi/sau petrolieri", "[SupL]"],
        ["Gaze naturale", "[SupG]"],
        ["Energie termică", "[SupT]"],
        ["Energie electrică", "[SupE]"],
    ])
    d.p("Faţă de cele de mai sus, propunem emiterea dispoziţiei primarului de stabilire a dreptului.",
        first=567, before=120)
    d.tabbed("**Director economic,**", "**Întocmit,**", before=480)
    d.tabbed("[Director]", "[Intocmit]", before=120)
    return d.text()


FORM_TRAILER = "{\\*\\fvmodel Focuvia; model de formular, datele de la sfarsit nu se completeaza}"


def cerere(short):
    title = "Anexa 2 - Forma prescurtata" if short else "Anexa 26"
    d = Doc("Cerere " + ("prescurtata" if short else "completa"), size=20, margins=(1000, 800, 700, 700))
    d.p("**" + title + "**", "r", after=0)
    d.p("Unitatea administrativ-teritorială: **[UAT]**", "l", after=0)
    d.p("Nr. înregistrare ............ din ............", "l", after=200)
    if short:
        d.p("**CERERE ŞI DECLARAŢIE PE PROPRIA RĂSPUNDERE - FORMA PRESCURTATĂ**", "c", size=24, after=0)
        d.p("pentru modificarea ajutorului pentru încălzirea locuinţei şi a suplimentului pentru energie",
            "c", after=200)
    else:
        d.p("**CERERE ŞI DECLARAŢIE PE PROPRIA RĂSPUNDERE**", "c", size=24, after=0)
        d.p("pentru acordarea ajutorului pentru încălzirea locuinţei şi/sau a suplimentului pentru energie "
            "(Legea nr. 226/2021, H.G. nr. 1073/2021)", "c", after=200)
    d.p("**1. Date despre solicitant**", "l", before=60, after=60)
    d.table([3300, 3300, 3300], [
        ["Nume", "Prenume", "CNP"],
        ["[NUME]", "[PRENUME]", "[CNP]"],
    ])
    if not short:
        d.p("Soţ/soţie sau persoana cu care locuieşte în comun: [NumeP]", "l", before=60)
    d.p("**2. Solicit acordarea**", "l", before=120, after=60)
    d.p("[AI]  ajutorului pentru încălzirea locuinţei", indent=300, after=0)
    d.p("[SU]  suplimentului pentru energie, pentru:", indent=300, after=60)
    d.table([2500, 2700, 2300, 2400], [
        ["Sursa de energie", "Furnizor", "Cod client", "Cod POD"],
        ["[ST]  energie termică", "[FURNT]", "[CODCLT]", "-"],
        ["[SG]  gaze naturale", "[FURNG]", "[CODCLG]", "[PODG]"],
        ["[SE]  energie electrică", "[FURNE]", "[CODCLE]", "[PODE]"],
        ["[SL]  combustibili solizi / petrolieri", "-", "-", "-"],
    ])
    d.p("**3. Locuinţa**", "l", before=120, after=60)
    d.p("Tipul locuinţei: ☐ casă  ☐ apartament.  Regimul juridic: ☐ proprietate  ☐ închiriere  ☐ alt titlu.",
        indent=300)
    d.p("Numărul de camere: ........   Suprafaţa locuibilă: ........ m².", indent=300)
    d.p("**4. Veniturile familiei / persoanei singure**", "l", before=120, after=60)
    d.p("Total venituri nete lunare ale familiei: **[TVENIT] lei**", indent=300, after=0)
    if not short:
        d.p("Venit net lunar pe membru de familie: **[VENITM] lei**", indent=300, after=0)
    d.p("Declar pe propria răspundere că familia nu deţine bunurile care, potrivit legii, conduc la "
        "excluderea de la dreptul la ajutor şi că datele înscrise sunt reale, complete şi corecte. "
        "Cunosc că declararea necorespunzătoare a adevărului se pedepseşte potrivit legii penale şi că "
        "sunt obligat(ă) să comunic orice modificare în termenul prevăzut de lege.", before=120)
    d.p("Anexez documentele doveditoare ale veniturilor şi ale dreptului de folosinţă a locuinţei.")
    d.tabbed("Data: " + ("[DataCere]" if short else "[DATACERE]"), "Semnătura solicitantului: ...................",
             before=240)
    return d.text(trailer=FORM_TRAILER)


def ancheta():
    d = Doc("Ancheta sociala", size=20, margins=(1000, 800, 700, 700))
    d.p("Unitatea administrativ-teritorială: **[UAT]**", "l", after=0)
    d.p("Nr. ............ din [DataAzi]", "l", after=200)
    d.p("**ANCHETĂ SOCIALĂ**", "c", size=26, after=0)
    d.p("pentru verificarea situaţiei familiei care solicită ajutor pentru încălzirea locuinţei "
        "(Legea nr. 226/2021, H.G. nr. 1073/2021)", "c", after=200)
    d.p("Efectuată în baza cererii nr. [Nr_Cere] din [DataCere].", after=120)
    d.p("**1. Solicitantul**", "l", after=60)
    d.table([3300, 3300, 3300], [["Nume", "Prenume", "CNP"], ["[NUME]", "[PRENUME]", "[CNP]"]])
    d.p("Domiciliul: [Adresa], localitatea [Localitatea], judeţul [Judet]", before=60)
    d.p("Numărul membrilor adulţi ai familiei: [Nr_Membri]; numărul copiilor: [Nr_Copii].")
    d.p("**2. Soţul / soţia sau persoana cu care locuieşte în comun**", "l", before=120, after=60)
    d.table([2500, 2500, 2800, 2100], [["Nume", "Prenume", "CNP", "Venit lunar (lei)"],
                                       ["[NUMEP]", "[PRENUMEP]", "[CNPP]", "[VENITP]"]])
    d.p("**3. Copiii din familie**", "l", before=120, after=60)
    d.table([600, 3000, 3000, 3300], [["Nr.", "Nume", "Prenume", "CNP"]] +
            [[str(n), "[NUMEC%d]" % n, "[PRENUMEC%d]" % n, "[CNPC%d]" % n] for n in range(1, 5)])
    d.p("**4. Alte persoane care locuiesc şi gospodăresc împreună cu solicitantul**", "l", before=120,
        after=60)
    d.table([600, 2400, 2400, 2600, 1900], [["Nr.", "Nume", "Prenume", "CNP", "Venit (lei)"]] +
            [[str(n), "[NUMEA%d]" % n, "[PRENUMEA%d]" % n, "[CNPA%d]" % n, "[VENITA%d]" % n]
             for n in range(1, 5)])
    d.p("**5. Veniturile familiei**", "l", before=120, after=60)
    d.p("Total venituri nete lunare: **[TVENIT] lei**; venit net lunar pe membru de familie: "
        "**[VENITM] lei**.", indent=300)
    d.p("**6. Condiţiile de locuit şi sursa de încălzire**", "l", before=120, after=60)
    d.p("......................................................................................................"
        "..........................................................................................", indent=300)
    d.p("**7. Bunuri deţinute de familie**", "l", before=120, after=60)
    d.p("......................................................................................................"
        "..........................................................................................", indent=300)
    d.p("**8. Concluzii şi propuneri**", "l", before=120, after=60)
    d.p("......................................................................................................"
        "..........................................................................................", indent=300)
    d.tabbed("Am luat la cunoştinţă,", "Întocmit,", before=360)
    d.tabbed("Solicitant: ........................", "Asistent social: ........................", before=120)
    return d.text(trailer=FORM_TRAILER)


MODELS = {
    "Stabilire.rtf": stabilire,
    "Modificare.rtf": modificare,
    "Incetare.rtf": lambda: incetare_respingere("incetare"),
    "Respingere.rtf": lambda: incetare_respingere("respingere"),
    "Referat.rtf": referat,
    "ModCerere.rtf": lambda: cerere(False),
    "ModCerereS.rtf": lambda: cerere(True),
    "ModelAncheta2.rtf": ancheta,
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, make in MODELS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(make().encode("ascii"))
        print(name)
