// Slots: English, Dutch, German, French, Spanish, Italian, Danish, Swedish;
// "" has no translation and shows the English text.
#include "foundation/texts_gui.h"

namespace StrGUI {

// Units of measure window.
const TLangText Units(
    "Units", "Eenheden", "Einheiten", "Unités"_cp, "Unidades", "Unità"_cp, "Enheder", "Enheter");
// Arguments are positional, so the translation has to sit in its language's slot: here "Métrique"
// is fourth, for French, and "Métrico" fifth, for Spanish. Namespace-level constants are normally
// private to their own source file; the extern declaration in the included header is what lets
// other files link to this one, so a new label needs both.
const TLangText UnitsMetric(
    "Metric", "Metrisch", "Metrisch", "Métrique"_cp, "Métrico"_cp, "Metrico", "Metrisk", "Metriskt");
// The _cp suffix goes with the content of a string, not with its language: the Spanish text has an
// "á" and carries it, while the French and Italian ones are plain ASCII and don't. When an edit
// adds the first accented letter to a string, add the suffix too.
const TLangText UnitsNautical(
    "Nautical", "Nautisch", "Nautisch", "Nautique", "Náutico"_cp, "Nautico", "Nautisk", "Nautiskt");
// The abbreviation for the United States is itself translated: VS in Dutch, EE. UU. in Spanish,
// USA in Italian. That is why this is a full row and not the Nautical text with "US" appended at
// run time.
const TLangText UnitsNauticalUS(
    "Nautical US", "Nautisch VS", "Nautisch US", "Nautique US", "Náutico EE. UU."_cp, "Nautico USA",
    "Nautisk US", "Nautiskt US");
const TLangText UnitsUS("US", "VS", "US", "US", "EE. UU.", "USA", "US", "US");
// Holds the same eight texts as CameraDistance further down. They are separate objects, so
// rewording one leaves the other window's label alone; a correction meant for both has to be made
// twice.
const TLangText Distance(
    "Distance", "Afstand", "Entfernung", "Distance", "Distancia", "Distanza", "Afstand", "Avstånd"_cp);
const TLangText Depth(
    "Depth", "Diepte", "Tiefe", "Profondeur", "Profundidad", "Profondità"_cp, "Dybde", "Djup");
// Differs from Speed only in the English slot; the other seven texts are equal. A user of any
// other language sees the same word for both labels.
const TLangText Velocity(
    "Velocity", "Snelheid", "Geschwindigkeit", "Vitesse", "Velocidad", "Velocità"_cp, "Hastighed",
    "Hastighet");
const TLangText Temperature(
    "Temperature", "Temperatuur", "Temperatur", "Température"_cp, "Temperatura", "Temperatura", "Temperatur",
    "Temperatur");
const TLangText Mass("Mass", "Massa", "Masse", "Masse", "Masa", "Massa", "Masse", "Massa");
const TLangText Volume("Volume", "Volume", "Volumen", "Volume", "Volumen", "Volume", "Volumen", "Volym");
// In this and the other unit rows the symbol comes first and is the same in every slot; only the
// name in parentheses is translated. Keep the symbol unchanged when editing a translation.
const TLangText UnitMeters(
    "m (meters)", "m (meter)", "m (Meter)", "m (mètres)"_cp, "m (metros)", "m (metri)", "m (meter)",
    "m (meter)");
const TLangText UnitKilometers(
    "km (kilometers)", "km (kilometer)", "km (Kilometer)", "km (kilomètres)"_cp, "km (kilómetros)"_cp,
    "km (chilometri)", "km (kilometer)", "km (kilometer)");
// Here "nm" means nautical miles, as the text in parentheses shows, not the SI nanometre, which
// has the same symbol.
const TLangText UnitNauticalMiles(
    "nm (nautical miles)", "nm (zeemijlen)", "nm (Seemeilen)", "nm (milles marins)",
    "nm (millas náuticas)"_cp, "nm (miglia nautiche)", "nm (sømil)"_cp, "nm (sjömil)"_cp);
// The qualifier keeps this unit apart from the nautical mile above. Dutch, for example, has
// "Engelse mijlen" here and "zeemijlen" there, so shortening it to "mijlen" would blur the two.
const TLangText UnitStatuteMiles(
    "mi (statute miles)", "mi (Engelse mijlen)", "mi (Meilen)", "mi (miles terrestres)",
    "mi (millas terrestres)", "mi (miglia terrestri)", "mi (engelske mil)", "mi (engelska mil)");
const TLangText UnitFeet(
    "ft (feet)", "ft (voet)", "ft (Fuß)"_cp, "ft (pieds)", "ft (pies)", "ft (piedi)", "ft (fod)", "ft (fot)");
const TLangText UnitMetersPerSecond(
    "m/s (meters per second)", "m/s (meter per seconde)", "m/s (Meter pro Sekunde)",
    "m/s (mètres par seconde)"_cp, "m/s (metros por segundo)", "m/s (metri al secondo)",
    "m/s (meter pr. sekund)", "m/s (meter per sekund)");
const TLangText UnitKilometersPerHour(
    "km/h (kilometers per hour)", "km/h (kilometer per uur)", "km/h (Kilometer pro Stunde)",
    "km/h (kilomètres par heure)"_cp, "km/h (kilómetros por hora)"_cp, "km/h (chilometri orari)",
    "km/h (kilometer i timen)", "km/h (kilometer i timmen)");
// The French "œ" is the only character in these texts that lies outside ISO 8859-1; the other
// accented letters, "ß", "ø", "°" and "¿" are all inside it. That makes this row a useful check
// after any change to text encoding or fonts.
const TLangText UnitKnots(
    "kn (knots)", "kn (knopen)", "kn (Knoten)", "kn (nœuds)"_cp, "kn (nudos)", "kn (nodi)", "kn (knob)",
    "kn (knop)");
const TLangText UnitMilesPerHour(
    "mph (miles per hour)", "mph (mijl per uur)", "mph (Meilen pro Stunde)", "mph (miles par heure)",
    "mph (millas por hora)", "mph (miglia orarie)", "mph (mil i timen)", "mph (mil i timmen)");
// The degree sign is not ASCII, so all eight slots need _cp, the English one included. Only this
// row and the Fahrenheit row have the suffix on their English text.
const TLangText UnitCelsius(
    "°C (degrees Celsius)"_cp, "°C (graden Celsius)"_cp, "°C (Grad Celsius)"_cp, "°C (degrés Celsius)"_cp,
    "°C (grados Celsius)"_cp, "°C (gradi Celsius)"_cp, "°C (grader celsius)"_cp, "°C (grader Celsius)"_cp);
const TLangText UnitFahrenheit(
    "°F (degrees Fahrenheit)"_cp, "°F (graden Fahrenheit)"_cp, "°F (Grad Fahrenheit)"_cp,
    "°F (degrés Fahrenheit)"_cp, "°F (grados Fahrenheit)"_cp, "°F (gradi Fahrenheit)"_cp,
    "°F (grader fahrenheit)"_cp, "°F (grader Fahrenheit)"_cp);
const TLangText UnitKilograms(
    "kg (kilograms)", "kg (kilogram)", "kg (Kilogramm)", "kg (kilogrammes)", "kg (kilogramos)",
    "kg (chilogrammi)", "kg (kilogram)", "kg (kilogram)");
// The symbol matters to Dutch and German readers, for whom "pond" and "Pfund" can also mean half a
// kilogram in everyday speech; "lb" settles which pound is meant.
const TLangText UnitPounds(
    "lb (pounds)", "lb (pond)", "lb (Pfund)", "lb (livres)", "lb (libras)", "lb (libbre)", "lb (pund)",
    "lb (pund)");
const TLangText UnitLitres(
    "l (litres)", "l (liter)", "l (Liter)", "l (litres)", "l (litros)", "l (litri)", "l (liter)",
    "l (liter)");
// The name says US because the imperial gallon is a different size, about 4.55 litres against
// about 3.79. Conversions shown beside this label have to use the US value.
const TLangText UnitUSGallons(
    "gal (US gallons)", "gal (Amerikaanse gallons)", "gal (US-Gallonen)", "gal (gallons US)",
    "gal (galones EE. UU.)", "gal (galloni USA)", "gal (amerikanske gallon)", "gal (amerikanska gallon)");

// Performance window.
const TLangText Performance(
    "Performance", "Prestaties", "Leistung", "Performances", "Rendimiento", "Prestazioni", "Ydeevne",
    "Prestanda");
const TLangText Fast("Fast", "Snel", "Schnell", "Rapide", "Rápido"_cp, "Veloce", "Hurtig", "Snabb");
const TLangText HighestQuality(
    "Highest quality", "Hoogste kwaliteit", "Höchste Qualität"_cp, "Qualité maximale"_cp, "Máxima calidad"_cp,
    "Massima qualità"_cp, "Højeste kvalitet"_cp, "Högsta kvalitet"_cp);
const TLangText SceneryResolution(
    "Scenery resolution", "Resolutie landschap", "Auflösung der Landschaft"_cp, "Résolution du paysage"_cp,
    "Resolución del escenario"_cp, "Risoluzione scenario", "Opløsning af landskab"_cp,
    "Upplösning för landskap"_cp);
const TLangText SprayResolution(
    "Spray resolution", "Resolutie opspattend water", "Auflösung der Gischt"_cp, "Résolution des embruns"_cp,
    "Resolución de la espuma"_cp, "Risoluzione spruzzi", "Opløsning af skumsprøjt"_cp,
    "Upplösning för stänk"_cp);
const TLangText WaterResolution(
    "Water resolution", "Resolutie water", "Auflösung des Wassers"_cp, "Résolution de l'eau"_cp,
    "Resolución del agua"_cp, "Risoluzione acqua", "Opløsning af vand"_cp, "Upplösning för vatten"_cp);
const TLangText TextureMipmapFilter(
    "Texture mipmap filter", "Mipmapfilter textuur", "Mipmap-Filter für Texturen"_cp,
    "Filtre mipmap des textures", "Filtro mipmap de texturas", "Filtro mipmap texture",
    "Mipmap-filter til teksturer", "Mipmap-filter för texturer"_cp);
// A noun meaning "default values", as the Dutch, German and French texts spell out. It doesn't fit
// where an adjective is needed, as in "default boat".
const TLangText Defaults(
    "Defaults", "Standaardwaarden", "Standardwerte", "Valeurs par défaut"_cp, "Valores predeterminados",
    "Valori predefiniti", "Standardværdier"_cp, "Standardvärden"_cp);
const TLangText ObjectDetail(
    "Object detail", "Objectdetail", "Objektdetails", "Détail des objets"_cp, "Detalle de objetos",
    "Dettaglio oggetti", "Objektdetaljer", "Objektdetaljer");

// Configuration window.
const TLangText Configuration(
    "Configuration", "Configuratie", "Konfiguration", "Configuration", "Configuración"_cp, "Configurazione",
    "Konfiguration", "Konfiguration");
// The translations take this in the sense of steering or operating the craft ("Besturing",
// "Steuerung", "Commandes"), so the row is a poor match for a label about checking or supervising
// something.
const TLangText Control(
    "Control", "Besturing", "Steuerung", "Commandes", "Control", "Controllo", "Styring", "Styrning");
// Translated as a noun, the screen ("Beeldscherm", "Pantalla", "Schermo"), not as the verb "to
// display".
const TLangText Display(
    "Display", "Beeldscherm", "Anzeige", "Affichage", "Pantalla", "Schermo", "Skærm"_cp, "Bildskärm"_cp);
const TLangText GraphicsAdapter(
    "Graphics Adapter", "Grafische kaart", "Grafikkarte", "Carte graphique", "Tarjeta gráfica"_cp,
    "Scheda grafica", "Grafikkort", "Grafikkort");
const TLangText DisplayMode(
    "Display mode", "Beeldschermmodus", "Anzeigemodus", "Mode d'affichage", "Modo de pantalla",
    "Modalità schermo"_cp, "Skærmtilstand"_cp, "Bildskärmsläge"_cp);
const TLangText Windowed(
    "Windowed", "In venster", "Im Fenster", "Fenêtré"_cp, "En ventana", "In finestra", "I vindue",
    "I fönster"_cp);
// The one row with an empty slot, the fifth, so Spanish users get the first slot's "Joystick". The
// empty string also holds the position: leaving the argument out would move the Italian, Danish
// and Swedish texts one slot to the left.
const TLangText Joystick(
    "Joystick", "Joystick", "Joystick", "Joystick", "", "Joystick", "Joystick", "Joystick");
const TLangText NoJoystick(
    "No joystick", "Geen joystick", "Kein Joystick", "Aucun joystick", "Sin joystick", "Nessun joystick",
    "Ingen joystick", "Ingen joystick");
const TLangText ReverseXAxis(
    "Reverse X-as", "X-as omkeren", "X-Achse umkehren", "Inverser l'axe X", "Invertir eje X",
    "Inverti asse X", "Vend X-akse", "Vänd X-axel"_cp);
const TLangText Language("Language", "Taal", "Sprache", "Langue", "Idioma", "Lingua", "Sprog", "Språk"_cp);

// Situations.
const TLangText Situation(
    "Situation", "Situatie", "Situation", "Situation", "Situación"_cp, "Situazione", "Situation",
    "Situation");
const TLangText LoadSituation(
    "Load Situation", "Situatie laden", "Situation laden", "Charger la situation", "Cargar situación"_cp,
    "Carica situazione", "Indlæs situation"_cp, "Läs in situation"_cp);
const TLangText SaveSituation(
    "Save Situation", "Situatie opslaan", "Situation speichern", "Enregistrer la situation",
    "Guardar situación"_cp, "Salva situazione", "Gem situation", "Spara situation");
const TLangText LastSituation(
    "Last situation", "Laatste situatie", "Letzte Situation", "Dernière situation"_cp, "Última situación"_cp,
    "Ultima situazione", "Seneste situation", "Senaste situation");
const TLangText NoBoat(
    "No boat", "Geen boot", "Kein Boot", "Aucun bateau", "Ningún barco"_cp, "Nessuna barca", "Ingen båd"_cp,
    "Ingen båt"_cp);
// The word for "no" changes with the noun: Danish has "Ingen båd" but "Intet landskab", and
// Spanish "Ningún barco" but "Sin joystick". For that reason each such phrase is stored whole and
// can't be put together from a shared "No" and a noun.
const TLangText NoScenery(
    "No scenery", "Geen landschap", "Keine Landschaft", "Aucun paysage", "Ningún escenario"_cp,
    "Nessuno scenario", "Intet landskab", "Inget landskap");
const TLangText SelectDemo(
    "Select Demo", "Demo selecteren", "Demo auswählen"_cp, "Sélectionner une démo"_cp,
    "Seleccionar demostración"_cp, "Seleziona demo", "Vælg demo"_cp, "Välj demo"_cp);
const TLangText InvalidFilename(
    "Invalid filename.", "Ongeldige bestandsnaam.", "Ungültiger Dateiname."_cp, "Nom de fichier non valide.",
    "Nombre de archivo no válido."_cp, "Nome di file non valido.", "Ugyldigt filnavn.", "Ogiltigt filnamn.");
// Unlike DeleteQuery this text has no placeholder, so it speaks of "this situation" without giving
// its name. Adding %s would mean changing all eight slots and the code that shows the message
// together.
const TLangText SituationExistsQuery(
    "This situation already exists. Do you want to replace it?",
    "Deze situatie bestaat al. Wilt u deze vervangen?",
    "Diese Situation existiert bereits. Möchten Sie sie ersetzen?"_cp,
    "Cette situation existe déjà. Voulez-vous la remplacer ?"_cp,
    "Esta situación ya existe. ¿Desea reemplazarla?"_cp, "Questa situazione esiste già. Sostituirla?"_cp,
    "Denne situation findes allerede. Vil du erstatte den?",
    "Den här situationen finns redan. Vill du ersätta den?"_cp);
// The %s is a printf-style placeholder for the name of the item to delete. Each translation has
// exactly one, but its place varies: last in "Eliminare %s?", before the verb in "Wilt u %s
// verwijderen?". Keep exactly one when editing, since a second would ask the formatter for an
// argument the English text doesn't call for.
const TLangText DeleteQuery(
    "Do you want to delete %s?", "Wilt u %s verwijderen?", "Möchten Sie %s löschen?"_cp,
    "Voulez-vous supprimer %s ?", "¿Desea eliminar %s?"_cp, "Eliminare %s?", "Vil du slette %s?",
    "Vill du ta bort %s?");

// Date and time.
const TLangText Date("Date", "Datum", "Datum", "Date", "Fecha", "Data", "Dato", "Datum");
const TLangText Time("Time", "Tijd", "Zeit", "Heure", "Hora", "Ora", "Tid", "Tid");
// In Windows captions a single "&" marks the next character as the keyboard shortcut and "&&"
// shows one ampersand, so the label reads "Date & Time". Drawn by a routine that doesn't treat "&"
// specially, both characters would appear.
const TLangText DateAndTime(
    "Date && Time", "Datum && tijd", "Datum && Uhrzeit", "Date && heure", "Fecha && hora", "Data && ora",
    "Dato && tid", "Datum && tid");
const TLangText SimulationDate(
    "Simulation date", "Simulatiedatum", "Simulationsdatum", "Date de simulation", "Fecha de simulación"_cp,
    "Data di simulazione", "Simuleringsdato", "Simuleringsdatum");
const TLangText SimulationTime(
    "Simulation time", "Simulatietijd", "Simulationszeit", "Heure de simulation", "Hora de simulación"_cp,
    "Ora di simulazione", "Simuleringstid", "Simuleringstid");
const TLangText SystemTime(
    "System time", "Systeemtijd", "Systemzeit", "Heure système"_cp, "Hora del sistema", "Ora di sistema",
    "Systemtid", "Systemtid");
// Danish and Swedish "Fast" here means "fixed" and has nothing to do with the Fast row of the
// performance window. Spanish "Fija" and Italian "Fissa" are feminine, which agrees with the words
// for date and time in those languages but not with a masculine noun.
const TLangText Fixed("Fixed", "Vast", "Fest", "Fixe", "Fija", "Fissa", "Fast", "Fast");
const TLangText UserDefined(
    "User-defined", "Gebruikergedefinieerd", "Benutzerdefiniert", "Défini par l'utilisateur"_cp,
    "Definido por el usuario", "Definito dall'utente", "Brugerdefineret", "Användardefinierad"_cp);
const TLangText Year("Year", "Jaar", "Jahr", "Année"_cp, "Año"_cp, "Anno", "År"_cp, "År"_cp);

// Environment windows.
const TLangText EnvironmentSettings(
    "Environment settings", "Omgevingsinstellingen", "Umgebungseinstellungen",
    "Paramètres de l'environnement"_cp, "Configuración del entorno"_cp, "Impostazioni ambiente",
    "Miljøindstillinger"_cp, "Miljöinställningar"_cp);
const TLangText Atmosphere(
    "Atmosphere", "Atmosfeer", "Atmosphäre"_cp, "Atmosphère"_cp, "Atmósfera"_cp, "Atmosfera", "Atmosfære"_cp,
    "Atmosfär"_cp);
const TLangText Water("Water", "Water", "Wasser", "Eau", "Agua", "Acqua", "Vand", "Vatten");
const TLangText Waves("Waves", "Golven", "Wellen", "Vagues", "Olas", "Onde", "Bølger"_cp, "Vågor"_cp);
const TLangText Wind("Wind", "Wind", "Wind", "Vent", "Viento", "Vento", "Vind", "Vind");
// A flow of water, as "Stroming" and "Strömung" show, not "current" in the sense of "present".
// Don't reuse it for labels such as "current value".
const TLangText Current(
    "Current", "Stroming", "Strömung"_cp, "Courant", "Corriente", "Corrente", "Strøm"_cp, "Ström"_cp);
const TLangText Speed(
    "Speed", "Snelheid", "Geschwindigkeit", "Vitesse", "Velocidad", "Velocità"_cp, "Hastighed", "Hastighet");
const TLangText Direction(
    "Direction", "Richting", "Richtung", "Direction", "Dirección"_cp, "Direzione", "Retning", "Riktning");
// The colon is part of the text, and French puts a space before it, so code that shows this label
// must not add its own. The other labels in the table have no colon.
const TLangText Variation(
    "Variation:", "Variatie:", "Schwankung:", "Variation :", "Variación:"_cp, "Variazione:", "Variation:",
    "Variation:");
const TLangText VisualWind(
    "Visual wind", "Zichtbare wind", "Sichtbarer Wind", "Vent visible", "Viento visible", "Vento visibile",
    "Synlig vind", "Synlig vind");
const TLangText Height("Height", "Hoogte", "Höhe"_cp, "Hauteur", "Altura", "Altezza", "Højde"_cp, "Höjd"_cp);
const TLangText Period(
    "Period", "Periode", "Periode", "Période"_cp, "Período"_cp, "Periodo", "Periode", "Period");
const TLangText Length(
    "Length", "Lengte", "Länge"_cp, "Longueur", "Longitud", "Lunghezza", "Længde"_cp, "Längd"_cp);
// Singular and plural are separate rows because the plural isn't formed by a common rule: "Golf"
// becomes "Golven" and "Våg" becomes "Vågor".
const TLangText Wave("Wave", "Golf", "Welle", "Vague", "Ola", "Onda", "Bølge"_cp, "Våg"_cp);
const TLangText Breaking(
    "Breaking", "Brekend", "Brechend", "Déferlement"_cp, "Rompiente", "Frangente", "Brydende", "Brytande");
const TLangText PreviewWaves(
    "Preview waves", "Voorbeeld golven", "Wellenvorschau", "Aperçu des vagues"_cp, "Vista previa de olas",
    "Anteprima onde", "Vis bølger"_cp, "Förhandsgranska vågor"_cp);
const TLangText Scale("Scale", "Schaal", "Maßstab"_cp, "Échelle"_cp, "Escala", "Scala", "Skala", "Skala");
const TLangText Angle("Angle", "Hoek", "Winkel", "Angle", "Ángulo"_cp, "Angolo", "Vinkel", "Vinkel");
const TLangText Automatic(
    "Automatic", "Automatisch", "Automatisch", "Automatique", "Automático"_cp, "Automatico", "Automatisk",
    "Automatisk");
const TLangText Development(
    "Development", "Ontwikkeling", "Entwicklung", "Développement"_cp, "Desarrollo", "Sviluppo", "Udvikling",
    "Utveckling");
const TLangText Enabled(
    "Enabled", "Ingeschakeld", "Aktiviert", "Activé"_cp, "Activado", "Attivato", "Aktiveret", "Aktiverad");
const TLangText None("None", "Geen", "Keine", "Aucun", "Ninguno", "Nessuno", "Ingen", "Ingen");
// The ratio is wave height divided by wave length: a wave 1 m high and 20 m long has a slope of
// 0.05. It is a plain ratio and not an angle in degrees.
const TLangText SlopeHeightLength(
    "Slope (height/length)", "Steilheid (hoogte/lengte)", "Steilheit (Höhe/Länge)"_cp,
    "Cambrure (hauteur/longueur)", "Pendiente (altura/longitud)", "Ripidità (altezza/lunghezza)"_cp,
    "Stejlhed (højde/længde)"_cp, "Branthet (höjd/längd)"_cp);
const TLangText Air("Air", "Lucht", "Luft", "Air", "Aire", "Aria", "Luft", "Luft");
// Dutch, German, Danish and Swedish use the same word here as in Height, so in those languages the
// two labels can only be told apart by where they appear.
const TLangText Altitude(
    "Altitude", "Hoogte", "Höhe"_cp, "Altitude", "Altitud", "Altitudine", "Højde"_cp, "Höjd"_cp);
const TLangText Pressure("Pressure", "Druk", "Druck", "Pression", "Presión"_cp, "Pressione", "Tryk", "Tryck");
const TLangText Visibility(
    "Visibility", "Zicht", "Sicht", "Visibilité"_cp, "Visibilidad", "Visibilità"_cp, "Sigtbarhed", "Sikt");
const TLangText Clouds("Clouds", "Wolken", "Wolken", "Nuages", "Nubes", "Nuvole", "Skyer", "Moln");
// Swedish "Moln" is both singular and plural, so it equals the Clouds text. Danish "Sky" means
// cloud and is not a leftover English word.
const TLangText Cloud("Cloud", "Wolk", "Wolke", "Nuage", "Nube", "Nuvola", "Sky", "Moln");
const TLangText CloudType(
    "Cloud Type", "Wolktype", "Wolkentyp", "Type de nuage", "Tipo de nube", "Tipo di nuvola", "Skytype",
    "Molntyp");
const TLangText Layer("Layer", "Laag", "Schicht", "Couche", "Capa", "Strato", "Lag", "Lager");

// Camera options window.
const TLangText CameraOptions(
    "Camera Options", "Camera-opties", "Kameraoptionen", "Options de caméra"_cp, "Opciones de cámara"_cp,
    "Opzioni telecamera", "Kameraindstillinger", "Kameraalternativ");
const TLangText CameraDistance(
    "Distance", "Afstand", "Entfernung", "Distance", "Distancia", "Distanza", "Afstand", "Avstånd"_cp);
const TLangText Horizontal(
    "Horizontal", "Horizontaal", "Horizontal", "Horizontal", "Horizontal", "Orizzontale", "Vandret",
    "Horisontell");
const TLangText Vertical(
    "Vertical", "Verticaal", "Vertikal", "Vertical", "Vertical", "Verticale", "Lodret", "Vertikal");
const TLangText Rotation(
    "Rotation", "Rotatie", "Drehung", "Rotation", "Rotación"_cp, "Rotazione", "Rotation", "Rotation");
// The word is the same in all eight languages and is written out in each slot, so no slot depends
// on the fallback to English.
const TLangText Zoom("Zoom", "Zoom", "Zoom", "Zoom", "Zoom", "Zoom", "Zoom", "Zoom");

// Gives code that has to visit the whole table one way to walk it. The span only views the array
// and the pointers only refer to the constants above, so the caller owns and frees nothing, and
// both stay valid until static objects are destroyed at program exit. Initialisers of globals in
// other source files should not read texts through it, because the order of initialisation between
// source files isn't fixed and the rows may not be constructed yet.
std::span<const TLangText* const> Rows() {
  // The size comes from the initialiser, now 101 entries: Units is index 0, Performance 26 and
  // Zoom 100. A new label needs its extern declaration, its definition and an entry here at the
  // matching place. The compiler doesn't notice a missing entry; the label would still work by
  // name, but loops over the rows would skip it. Inserting in the middle shifts every later index.
  static const TLangText* const rows[] = {
      &Units, &UnitsMetric, &UnitsNautical, &UnitsNauticalUS, &UnitsUS, &Distance, &Depth, &Velocity,
      &Temperature, &Mass, &Volume, &UnitMeters, &UnitKilometers, &UnitNauticalMiles, &UnitStatuteMiles,
      &UnitFeet, &UnitMetersPerSecond, &UnitKilometersPerHour, &UnitKnots, &UnitMilesPerHour, &UnitCelsius,
      &UnitFahrenheit, &UnitKilograms, &UnitPounds, &UnitLitres, &UnitUSGallons, &Performance, &Fast,
      &HighestQuality, &SceneryResolution, &SprayResolution, &WaterResolution, &TextureMipmapFilter,
      &Defaults, &ObjectDetail, &Configuration, &Control, &Display, &GraphicsAdapter, &DisplayMode, &Windowed,
      &Joystick, &NoJoystick, &ReverseXAxis, &Language, &Situation, &LoadSituation, &SaveSituation,
      &LastSituation, &NoBoat, &NoScenery, &SelectDemo, &InvalidFilename, &SituationExistsQuery, &DeleteQuery,
      &Date, &Time, &DateAndTime, &SimulationDate, &SimulationTime, &SystemTime, &Fixed, &UserDefined, &Year,
      &EnvironmentSettings, &Atmosphere, &Water, &Waves, &Wind, &Current, &Speed, &Direction, &Variation,
      &VisualWind, &Height, &Period, &Length, &Wave, &Breaking, &PreviewWaves, &Scale, &Angle, &Automatic,
      &Development, &Enabled, &None, &SlopeHeightLength, &Air, &Altitude, &Pressure, &Visibility, &Clouds,
      &Cloud, &CloudType, &Layer, &CameraOptions, &CameraDistance, &Horizontal, &Vertical, &Rotation, &Zoom,
  };
  // The array converts to a span that takes its length from the array type, so no count has to be
  // kept in step. The array must stay static: as an ordinary local it would be gone on return and
  // the span would dangle.
  return rows;
}

}  // namespace StrGUI
