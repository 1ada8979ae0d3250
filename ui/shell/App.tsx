/** The window's root. Until the workspace store exists, the first screen is the loading one. */
export function App() {
  return <LoadingScreen />;
}

export function LoadingScreen() {
  return (
    <div className="loading-screen" role="status">
      Loading…
    </div>
  );
}
